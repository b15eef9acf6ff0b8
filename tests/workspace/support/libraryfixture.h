#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

#include "host/dialogs.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "host/settingsstore.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/librarystore.h"
#include "workspace/settingsdocuments.h"
#include "workspace/uistore.h"

// Stands in for the operating system's folder and save dialogs: records what
// was shown and answers the queued paths (a cancel when none is queued).
class LibraryDialogs : public Dialogs
{
public:
    struct Shown
    {
        QString kind; // "message", "folder" or "save"
        QString title;
        QString proposed;
    };

    using Dialogs::Dialogs;
    std::deque<std::optional<QString>> answers;
    QList<Shown> shown;

protected:
    QCoro::Task<> showMessage(QString title, QString text) override;
    QCoro::Task<std::optional<QString>> showFolderPicker(QString title, QString startFolder) override;
    QCoro::Task<std::optional<QString>> showSaveDialog(QString title, QString proposedPath) override;

private:
    std::optional<QString> next();
};

// Answers the interface's prompt and confirm dialogs like the author would:
// each one shown is recorded and resolved on the next turn of the event loop
// with the next queued reply (nullopt cancels; for a confirm any text is yes).
class LibraryAnswers : public QObject
{
    Q_OBJECT
public:
    explicit LibraryAnswers(UiStore& ui);
    std::deque<std::optional<QString>> replies;
    QList<DialogRequest> seen;

private:
    void onChanged();
    UiStore& m_ui;
    bool m_answering = false;
};

// A library over real temporary folders: a per-user data folder and any
// number of book folders below one root. restart() builds the stores afresh
// over the same disk, as a new run of the program would.
struct LibraryFixture
{
    LibraryFixture();
    ~LibraryFixture();

    // A new book folder below the root holding the given chapter files.
    QString makeBook(const QString& name, const QStringList& chapters = {}) const;
    QString path(const QString& rel) const;
    QByteArray bytes(const QString& absolutePath) const;
    bool exists(const QString& absolutePath) const;

    // Writes the pending library document and rebuilds every store.
    void restart();
    void init();
    // The library document as on disk (the store file's "data").
    nlohmann::ordered_json savedLibrary();
    QStringList titles() const;

    QTemporaryDir root;
    std::shared_ptr<PermissionSet> permissions;
    std::unique_ptr<FileService> service;
    std::unique_ptr<FileOps> files;
    std::unique_ptr<UiStore> ui;
    std::unique_ptr<LibraryAnswers> answers;
    std::unique_ptr<LibraryDialogs> dialogs;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SettingsDocuments> documents;
    std::unique_ptr<BookStore> book;
    std::unique_ptr<LibraryStore> library;
    QStringList conversationsLoaded; // folders handed to the conversations, in order
    qint64 now = 1'700'000'000'000;

private:
    void build();
    void teardown();
};

// The rules file a new book receives, line by line.
QString expectedRulesSeed();
// A freshly seeded project record as written to disk.
QByteArray expectedSeedRecord();
