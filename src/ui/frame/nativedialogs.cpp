/*
 * Implements the host's dialogs with Qt widgets parented to the given window. Each method creates
 * its dialog on the heap, opens it without blocking, and suspends the coroutine until finished()
 * arrives. A QPointer guard detects a dialog destroyed during the wait, and in that case nothing
 * is read from it. Once the result has been read the dialog is scheduled for deletion, and a
 * cancelled or empty choice yields an empty result.
 */
#include "ui/frame/nativedialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include <QCoro/QCoroSignal>

namespace {

// Shows the dialog and waits for the author's answer; the chosen path when
// accepted. The dialog is deleted afterwards.
QCoro::Task<std::optional<QString>> awaitPath(QFileDialog* dialog)
{
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    // finished() carries the dialog's result code, which is compared against Accepted below.
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // If the dialog was destroyed during the wait, for example together with its parent, its
    // selection can no longer be read.
    if (!guard)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    // Cancelling, choosing nothing, or an empty first entry all give no path; only the first
    // selected entry is ever returned.
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

} // namespace

NativeDialogs::NativeDialogs(const PermissionSet& permissions, QWidget* parent)
    : Dialogs(permissions), m_parent(parent)
{
}

QCoro::Task<> NativeDialogs::showMessage(QString title, QString text)
{
    // The box's answer is not used; the coroutine only waits for the box to close.
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, m_parent);
    QPointer<QMessageBox> guard(box);
    box->open();
    co_await qCoro(box, &QDialog::finished);
    if (guard)
        box->deleteLater();
}

QCoro::Task<std::optional<QString>> NativeDialogs::showFolderPicker(QString title, QString startFolder)
{
    auto* dialog = new QFileDialog(m_parent, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    co_return co_await awaitPath(dialog);
}

QCoro::Task<std::optional<QString>> NativeDialogs::showSaveDialog(QString title, QString proposedPath)
{
    auto* dialog = new QFileDialog(m_parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Whoever asked decides what an existing path means.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // The proposed path becomes the dialog's initially selected file.
    dialog->selectFile(proposedPath);
    co_return co_await awaitPath(dialog);
}

QCoro::Task<QStringList> NativeDialogs::showFilesPicker(QString title, QString filter)
{
    auto* dialog = new QFileDialog(m_parent, title, QString(), filter);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return QStringList();
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    // A rejected dialog yields an empty list, the same value as accepting with nothing chosen.
    co_return result == QDialog::Accepted ? chosen : QStringList();
}
