#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "host/status.h"

class BookStore;
class Dialogs;
class FileOps;
class SettingsDocuments;
class UiStore;

// One remembered book.
struct WorkspaceEntry
{
    QString id;
    QString path; // normalized
    QString title;
    qint64 createdAt = 0; // ms since 1970
    qint64 updatedAt = 0; // last switch to the book or change of its title

    bool operator==(const WorkspaceEntry&) const = default;
};

// The library of books: the recent list and the open book, kept as the
// settings document "library". Its flows open, create, switch, rename, drop
// and close books, and hand the chosen folder to the book store and then to
// the conversations.
class LibraryStore : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QList<WorkspaceEntry> workspaces; // most recently added first
        QString activeId;                 // empty: no book open
        bool ready = false;
        // The book named on the command line is being opened: the window
        // waits for it rather than showing the welcome screen meanwhile.
        bool opening = false;
        bool showsWelcome() const { return ready && activeId.isEmpty() && !opening; }
    };

    // Loads the conversations of a book folder once the book is loaded.
    using ConversationsLoader = std::function<QCoro::Task<>(QString bookFolder)>;
    using Clock = std::function<qint64()>;

    static const QString documentName; // "library"
    static const QString rulesSeed;    // the text of a new .zentora/rules.md

    LibraryStore(BookStore& book, UiStore& ui, Dialogs& dialogs, SettingsDocuments& documents,
                 const FileOps& files, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    // The open book's entry, or nullptr.
    const WorkspaceEntry* activeEntry() const;
    const WorkspaceEntry* entry(const QString& id) const;

    void setConversationsLoader(ConversationsLoader loader) { m_loadConversations = std::move(loader); }
    // Called before the open book changes (switching or closing), while the
    // old book is still open: a running reply must stop there.
    void setBookLeaving(std::function<void()> leaving) { m_bookLeaving = std::move(leaving); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // What the library opens when it is read: the last active book, or none
    // because the caller opens a book named on the command line next (with
    // openWorkspace, which ends the wait).
    enum class AtStart
    {
        LastBook,
        NamedBook,
    };
    QCoro::Task<> init(AtStart open = AtStart::LastBook);
    QCoro::Task<> openFolder();
    QCoro::Task<> createWorkspace();
    QCoro::Task<Status> openWorkspace(QString path, QString title = {});
    QCoro::Task<Status> switchTo(QString id);
    QCoro::Task<Status> closeWorkspace();
    void removeRecent(const QString& id);
    void renameWorkspace(const QString& id, const QString& title);

    // The last part of the path without trailing slashes (the whole path when
    // that part is empty).
    static QString folderTitle(const QString& path);
    // The folder name for a typed book name: the nine characters that no
    // file system accepts become "_".
    static QString folderNameFor(const QString& title);
    // A folder given on the command line as an absolute normalized path.
    static QString folderFromArgument(const QString& argument);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Status> addAndOpen(QString path, QString title);
    WorkspaceEntry* findEntry(const QString& id);
    // Emits changed() and saves the library document.
    void commit();
    void seedBook(const QString& folder);
    Status seedProjectRecord(const QString& folder);

    BookStore& m_book;
    UiStore& m_ui;
    Dialogs& m_dialogs;
    SettingsDocuments& m_documents;
    const FileOps& m_files;
    State m_state;
    QString m_deferredActive; // the last active book while a named one opens instead
    ConversationsLoader m_loadConversations;
    std::function<void()> m_bookLeaving;
    Clock m_clock;
};
