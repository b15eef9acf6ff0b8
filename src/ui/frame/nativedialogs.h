#pragma once

#include <QPointer>
#include <QWidget>

#include "host/dialogs.h"

// The native dialogs on Qt's file dialogs and message box. Each dialog is
// opened window-modal with open() and awaited through its finished() signal,
// so the event loop keeps running while it is shown.
class NativeDialogs : public Dialogs
{
public:
    NativeDialogs(const PermissionSet& permissions, QWidget* parent);

protected:
    QCoro::Task<> showMessage(QString title, QString text) override;
    QCoro::Task<std::optional<QString>> showFolderPicker(QString title, QString startFolder) override;
    QCoro::Task<std::optional<QString>> showSaveDialog(QString title, QString proposedPath) override;
    QCoro::Task<QStringList> showFilesPicker(QString title, QString filter) override;

private:
    QPointer<QWidget> m_parent;
};
