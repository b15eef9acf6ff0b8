#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

#include "status.h"

class PermissionSet;

// The host's native dialogs service: a message box, a folder picker and a save
// dialog. The yes/no question dialog is not offered to the interface (every
// question goes through the interface's own dialog), so ask() always answers
// the refusal. The platform part lives in the widget layer; this class applies
// the permission set in front of it.
class Dialogs
{
public:
    explicit Dialogs(const PermissionSet& permissions) : m_permissions(permissions) {}
    virtual ~Dialogs();
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    QCoro::Task<Status> message(QString title, QString text);
    // The chosen folder, or nullopt when the author cancels (or the call is refused).
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder = {});
    // The chosen path; `proposedPath` is the name (or path) shown at first.
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedPath);
    // Existing files to read, chosen among those `filter` shows ("Texts (*.txt)");
    // empty when the author cancels (or the call is refused).
    QCoro::Task<QStringList> pickFiles(QString title, QString filter);
    // The yes/no question: always refused with "Command ask not allowed by ACL",
    // so no answer is ever given.
    QCoro::Task<Status> ask(QString title, QString text);

protected:
    virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
    virtual QCoro::Task<std::optional<QString>> showFolderPicker(QString title, QString startFolder) = 0;
    virtual QCoro::Task<std::optional<QString>> showSaveDialog(QString title, QString proposedPath) = 0;
    // A platform without a file picker answers none.
    virtual QCoro::Task<QStringList> showFilesPicker(QString title, QString filter);

private:
    Status allowed(const QString& operation) const;
    const PermissionSet& m_permissions;
};
