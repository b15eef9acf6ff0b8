/*
 * Puts each native dialog behind the permission set's "dialog" command check and logs every
 * refusal, then hands over to the platform's virtual show methods. A refused message returns the
 * refusal status. A refused picker answers the same as a cancel: nullopt or an empty list.
 */
#include "dialogs.h"

#include <QDebug>

#include "permissionset.h"

Dialogs::~Dialogs() = default;

Status Dialogs::allowed(const QString& operation) const
{
    // Example: pickFolder asks for operation "open" under "dialog"; a set without it gives a
    // failure that is logged here and returned.
    auto acl = m_permissions.checkCommand(QStringLiteral("dialog"), operation);
    if (!acl)
        qWarning().noquote() << "[dialogs]" << acl.error();
    return acl;
}

QCoro::Task<Status> Dialogs::message(QString title, QString text)
{
    if (auto acl = allowed(QStringLiteral("message")); !acl)
        co_return acl;
    co_await showMessage(std::move(title), std::move(text));
    co_return Status();
}

QCoro::Task<std::optional<QString>> Dialogs::pickFolder(QString title, QString startFolder)
{
    if (!allowed(QStringLiteral("open")))
        co_return std::nullopt;
    co_return co_await showFolderPicker(std::move(title), std::move(startFolder));
}

QCoro::Task<std::optional<QString>> Dialogs::saveFile(QString title, QString proposedPath)
{
    if (!allowed(QStringLiteral("save")))
        co_return std::nullopt;
    co_return co_await showSaveDialog(std::move(title), std::move(proposedPath));
}

QCoro::Task<QStringList> Dialogs::pickFiles(QString title, QString filter)
{
    if (!allowed(QStringLiteral("open")))
        co_return QStringList();
    co_return co_await showFilesPicker(std::move(title), std::move(filter));
}

QCoro::Task<QStringList> Dialogs::showFilesPicker(QString, QString)
{
    co_return QStringList();
}

QCoro::Task<Status> Dialogs::ask(QString title, QString text)
{
    Q_UNUSED(title);
    Q_UNUSED(text);
    // An operation the set refuses reports that refusal's own text; one it allows still gets the
    // fixed refusal below.
    if (auto acl = allowed(QStringLiteral("ask")); !acl)
        co_return acl;
    // Even a set that lists it gets no native yes/no dialog behind it.
    co_return Status::failure(QStringLiteral("Command ask not allowed by ACL"));
}
