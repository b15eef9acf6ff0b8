#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "doctext.h"
#include "filetree.h"
#include "historycause.h"
#include "host/status.h"
#include "panellayout.h"
#include "projectrecord.h"
#include "trash.h"

class ChapterHistory;
class FileOps;
class UiStore;
class WritingStats;

// The text the assistant is writing into a document while its tool call streams.
struct AiTyping
{
    QString path;
    QString text;
    bool done = false;
};

// The open book: its folder, tree, tabs, the active document and its text,
// word statistics, status marks, the trash, and the workbench's view state.
// Saves the active document 800 ms after the last edit and the project record
// 500 ms after the last change.
class BookStore : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        QString workspacePath; // empty: no book open
        QString bookTitle;
        FileTree tree;
        OrderedMap<bool> expanded; // rel path (or "__root__") to open
        qint64 targetWords = 0;
        OrderedMap<QString> statusByPath; // rel path to status
        QHash<QString, qsizetype> wordsByPath;
        qint64 totalWords = 0;
        qint64 wordsToday = 0;
        QString today;
        QStringList readingOrder; // the author's chapter order for export (rel paths); empty: none
        QStringList openTabs;
        QString activeDoc; // empty: none
        QString content;
        qsizetype contentWords = 0; // countWords of content, kept as it changes
        bool dirty = false;
        // How the active document's file reads. A file in another encoding
        // (Legacy) is converted to UTF-8, after the author agrees, at its
        // first save; a file that cannot be written back without loss is
        // read-only: the editor must not offer edits, and the store ignores
        // them and never saves it.
        TextForm docForm = TextForm::Utf8;
        bool readOnly = false;
        QString readOnlyReason; // for the editor's notice; empty unless readOnly
        // Why the last switch away from the active document, or the closing of
        // its tabs, did not happen: its text could not be saved. Empty once it
        // is saved or another document is active.
        QString switchNotice;
        QString selectedText;
        // Where the selection starts in `content`; -1 when not known.
        qsizetype selectionStart = -1;
        std::optional<AiTyping> aiTyping;
        QString activeView = QStringLiteral("workbench");
        bool sidebarOpen = true;
        bool bottomOpen = true;
        bool aiPanelOpen = true;
        QString bottomTab = QStringLiteral("log");
        QString searchQuery;
        PanelLayout layout;
    };

    using Clock = std::function<QDateTime()>;

    BookStore(const FileOps& files, UiStore& ui, QObject* parent = nullptr);
    ~BookStore() override;

    const State& state() const { return m_state; }
    // The file access the store reads and writes through.
    const FileOps& files() const { return m_files; }
    // Where the store's questions to the author go; views ask there too.
    UiStore& dialogs() const { return m_ui; }
    bool hasBook() const { return !m_state.workspacePath.isEmpty(); }
    // The cached text of `path`, "" when it is not cached.
    QString cachedText(const QString& path) const;
    bool isCached(const QString& path) const;
    // Grows whenever a cached text changes, so a reader can tell in one
    // comparison that no chapter but the active one changed.
    quint64 cacheRevision() const { return m_cacheRevision; }
    // min(100, totalWords / targetWords × 100), 0 without a target.
    double progressPercent() const;
    // The current UTC day, YYYY-MM-DD.
    QString todayKey() const;
    // Tests replace the clock; it gives the day and the trash time stamps.
    void setClock(Clock clock);
    // The chapter history told about every write of a chapter; none by default.
    void setHistory(ChapterHistory* history) { m_history = history; }
    // The writing statistics told about the author's typing, every other
    // write of a chapter, moves and book switches; none by default.
    void setStats(WritingStats* stats) { m_stats = stats; }

    // Workspace and tree.
    QCoro::Task<Status> loadWorkspace(QString path);
    QCoro::Task<> refresh();
    QCoro::Task<std::optional<QString>> createFolder(QString parentRel, std::optional<QString> name = {});
    QCoro::Task<std::optional<QString>> createFile(QString parentRel, std::optional<QString> name = {});
    QCoro::Task<> renameNode(QString path, QString newName);
    void toggleExpand(const QString& rel);
    void setExpanded(const QString& rel, bool open);
    void setBookTitle(const QString& title);
    // Closing the book once its flush has succeeded: no folder, tree, tabs or text.
    void clearWorkspace();

    // Documents.
    void openDoc(const QString& path);
    void updateContent(const QString& text);
    void save();
    QCoro::Task<Status> flushSave();
    // Writes the dirty active document and the pending project record at once,
    // without waiting for anything; for closing the window or ending the process.
    void flushNow();
    QCoro::Task<> closeTab(QString path);
    void closeOthers(const QString& path);
    void closeAll();
    // Writes a whole file for someone other than the author's typing; the
    // text it replaces is recorded in the chapter history under `cause`.
    QCoro::Task<Status> applyDocEdit(QString path, QString text, HistoryCause cause = HistoryCause::AiWrite);
    // A book-wide replace: how `path` reads now (unsaved edits of the active
    // document included; nullopt when the file is gone), and writing a
    // chapter's whole new text over `now`, which the history records under
    // `cause` first. A file that is not UTF-8 or lies outside the book's
    // chapters is refused. Views are told only by replacedDocs(), once for
    // the whole batch.
    std::optional<DecodedText> docNow(const QString& path) const;
    Status replaceDocText(const QString& path, const DecodedText& now, const QString& text,
                          HistoryCause cause);
    void replacedDocs();
    // The editor's selection and where it starts in the text (-1: not known).
    void setSelection(const QString& text, qsizetype start = -1);
    // Both refuse while the assistant's write into the active document is shown.
    void insertText(const QString& text);
    // Replaces the recorded selection where it is; when that stretch of the
    // text no longer holds it, its first occurrence.
    void replaceSelection(const QString& text);
    // The editor answers the whole text with `text` put in at its caret, or
    // nullopt when it holds no caret inside its text.
    void setEditorInserter(std::function<std::optional<QString>(const QString& text)> inserter);

    // The assistant's typing into a document.
    void beginAiTyping(const QString& path, const QString& text);
    void updateAiTyping(const QString& text);
    void markAiTypingDone();
    void endAiTyping();

    // Interface state (not saved).
    void setView(const QString& view);
    void setSidebarOpen(bool open);
    void toggleSidebar();
    void toggleBottom();
    void toggleAiPanel();
    void setBottomTab(const QString& tab);
    void openSearch();
    void setSearchQuery(const QString& text);
    void setPanelSize(const QString& key, int px);

    // Status marks, target and trash.
    void setStatus(const QString& rel, const QString& status);
    void setTargetWords(double words);
    // The author's own chapter order (rel paths), kept in the project record.
    void setReadingOrder(const QStringList& rels);
    QCoro::Task<> deleteNode(QString path);
    QList<TrashEntry> listTrash() const;
    QCoro::Task<> restoreTrash(TrashEntry entry);
    void purgeTrash(const TrashEntry& entry);
    void emptyTrash();

    // Restarts the project-record timer.
    void schedulePersist();

Q_SIGNALS:
    void changed();
    // A file or folder was given a new name: `from` and everything below it
    // now lie at `to`.
    void entryMoved(const QString& from, const QString& to);
    // openSearch was called: the search field takes the focus, even when its
    // tab was shown already.
    void searchOpened();

private:
    struct CachedDoc
    {
        QString text; // line breaks as "\n"
        qsizetype words = 0;
        TextForm form = TextForm::Utf8;
        QString encoding;                       // Legacy: the file's encoding
        LineEnding lineEnding = LineEnding::Lf; // restored when the text is written
    };
    // The author's answer to converting a file in another encoding, per path.
    enum class Conversion
    {
        Asking,
        Accepted,
        Declined
    };
    using DocCache = QHash<QString, CachedDoc>;
    struct Scan
    {
        FileTree tree;
        DocCache fresh; // chapters read by this scan
    };

    static Scan scanBook(const FileOps& files, const QString& book, const DocCache& known);
    void applyScan(Scan scan);
    // Caches text the program wrote as UTF-8 with the given line break.
    void cacheText(const QString& path, const QString& text, LineEnding ending);
    void cacheDocument(const QString& path, DecodedText doc);
    // Whether the store may open, save or restore `path`: its real path,
    // links resolved, lies inside the book.
    bool isInBook(const QString& path) const;
    // Writes the dirty active document and then the project record.
    Status flushPending();
    // Writes `text` to `doc` with the file's line break; on success caches it
    // and clears `dirty` when the editor still holds exactly that text.
    // Refuses a document outside the book or read-only, and one in another
    // encoding until the author agreed to convert it (asking if not yet asked).
    Status writeDoc(const QString& doc, const QString& text);
    // How `path` reads: from the cache, else from the disk (not cached).
    CachedDoc fileOf(const QString& path) const;
    // Moves the original of `doc` (in `encoding`) into the trash and writes
    // `bytesText` in its place; puts the original back when the write fails.
    Status convertDoc(const QString& doc, const QString& bytesText, const QString& encoding);
    // Asks the author once whether to convert `doc`; on yes saves the
    // pending text, on no makes the document read-only and drops the edits.
    QCoro::Task<> askConversion(QString doc);
    // Waits until the author has answered for `doc`, asking if nobody has.
    QCoro::Task<> settleConversion(QString doc);
    // Sets docForm, readOnly and readOnlyReason from the active document, and
    // drops a switch notice, which belonged to the text now written or left.
    void updateDocLock();
    // A switch (or, when `closing`, a close) refused because the active
    // document's text could not be written: tells the author why.
    void refuseSwitch(const Status& failed, bool closing);
    void noticeReadOnly();
    QCoro::Task<> notice(QString title, QString message);
    void onAutoSave();
    void persistNow();
    void setContent(const QString& text);
    void showDoc(const QString& path);
    void markAncestorsOpen(const QString& path);
    void carryRecords(const QString& from, const QString& to);
    bool isTrashEntryPath(const QString& path) const;

    // The text `path` holds now, for the history: unsaved edits in the editor,
    // else the file; nullopt when the file is missing.
    std::optional<QString> currentText(const QString& path) const;
    void recordClosedTab(const QString& path);

    const FileOps& m_files;
    UiStore& m_ui;
    ChapterHistory* m_history = nullptr;
    WritingStats* m_stats = nullptr;
    State m_state;
    DocCache m_cache;
    quint64 m_cacheRevision = 0;
    QTimer m_saveTimer;
    QTimer m_persistTimer;
    Clock m_clock;
    std::function<std::optional<QString>(const QString&)> m_editorInserter;
    QHash<QString, Conversion> m_conversions;
    QList<QFuture<Scan>> m_scans; // running scans, waited for on destruction
    quint64 m_generation = 0;     // bumped whenever the open book changes
    quint64 m_refreshSeq = 0;
    quint64 m_appliedRefresh = 0;
};
