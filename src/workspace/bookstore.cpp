#include "bookstore.h"

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cstring>

#include "fileops.h"
#include "legacybook.h"
#include "paths.h"
#include "uistore.h"

namespace {

constexpr int autoSaveDelayMs = 800;
constexpr int persistDelayMs = 500;

const QLatin1String projectRecordRel(".zentora/project.json");

QString readOnlyReason(TextForm form)
{
    switch (form) {
    case TextForm::Binary:
        return QStringLiteral("该文件含二进制内容，只能查看，不会被保存。\n"
                              "This file holds binary data: it is shown read-only and never saved.");
    case TextForm::Malformed:
        return QStringLiteral(
            "该文件不是 UTF-8 编码，也无法按 GB18030 读取；为免损坏原文，只能查看，不会被保存。\n"
            "This file is neither UTF-8 nor GB18030: it is shown read-only and never saved, "
            "so the original stays intact.");
    case TextForm::Gb18030:
        return QStringLiteral("未转换为 UTF-8，该文件只能查看，修改不会保存。\n"
                              "Not converted to UTF-8: the file is read-only and edits are not saved.");
    case TextForm::Utf8:
        break;
    }
    return QString();
}

QString withoutTrailingSlashes(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool isAtOrBelow(const QString& path, const QString& root)
{
    return path == root ||
           (path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == u'/');
}

QString movedPath(const QString& path, const QString& from, const QString& to)
{
    return to + path.mid(from.size());
}

// Lengths of the common start and end of two texts, compared a block at a time
// so that a keystroke in a long chapter costs a memcmp, not a character loop.
qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    constexpr qsizetype block = 2048;
    qsizetype i = 0;
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block * sizeof(QChar)) == 0)
        i += block;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit)
{
    constexpr qsizetype block = 2048;
    qsizetype i = 0;
    while (i + block <= limit && std::memcmp(a.data() + a.size() - i - block, b.data() + b.size() - i - block,
                                             block * sizeof(QChar)) == 0)
        i += block;
    while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

} // namespace

BookStore::BookStore(const FileOps& files, UiStore& ui, QObject* parent)
    : QObject(parent), m_files(files), m_ui(ui), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(autoSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &BookStore::onAutoSave);
    m_persistTimer.setSingleShot(true);
    m_persistTimer.setInterval(persistDelayMs);
    connect(&m_persistTimer, &QTimer::timeout, this, &BookStore::persistNow);
    m_state.today = todayKey();
}

BookStore::~BookStore()
{
    // A scan still running reads the book through m_files; let it finish.
    for (auto& scan : m_scans)
        scan.waitForFinished();
}

QString BookStore::cachedText(const QString& path) const
{
    return m_cache.value(normalizePath(path)).text;
}

bool BookStore::isCached(const QString& path) const
{
    return m_cache.contains(normalizePath(path));
}

bool BookStore::isInBook(const QString& path) const
{
    return isRealPathInBook(m_state.workspacePath, path);
}

double BookStore::progressPercent() const
{
    if (m_state.targetWords <= 0)
        return 0;
    return std::min(100.0, double(m_state.totalWords) / double(m_state.targetWords) * 100.0);
}

QString BookStore::todayKey() const
{
    return m_clock().toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

void BookStore::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

// ---------------------------------------------------------------- workspace

QCoro::Task<Status> BookStore::loadWorkspace(QString path)
{
    QPointer<BookStore> self(this);
    if (Status flushed = co_await flushSave(); !flushed)
        co_return flushed;
    if (!self)
        co_return Status::failure(QStringLiteral("closed"));

    const QString book = withoutTrailingSlashes(normalizePath(path));
    // Loading a folder that is gone would re-create it with the first record written.
    if (!m_files.pathExists(book))
        co_return Status::failure(QStringLiteral("book folder missing: %1").arg(book));
    m_cache.clear();
    m_conversions.clear();
    const quint64 generation = ++m_generation;

    ProjectRecord record;
    const QString recordPath = joinPath(book, projectRecordRel);
    if (const auto text = m_files.readText(recordPath)) {
        const QByteArray utf8 = text->toUtf8();
        if (auto legacy = convertLegacyNodes(m_files, book, utf8, todayKey())) {
            record.statusByPath = legacy->statusByPath;
            record.targetWords = legacy->targetWords;
        } else if (auto parsed = parseProjectRecord(utf8)) {
            record = std::move(*parsed);
        }
    }

    const QString today = todayKey();
    m_state.workspacePath = book;
    m_state.bookTitle = baseName(book);
    m_state.targetWords = record.targetWords;
    m_state.statusByPath = record.statusByPath;
    m_state.expanded = record.expanded;
    m_state.wordsToday = record.today == today ? record.wordsToday : 0;
    m_state.today = today;
    m_state.dirty = false;
    // The previous book's tree and tabs must not be shown under the new folder
    // while the new one is read.
    m_state.tree.clear();
    m_state.wordsByPath.clear();
    m_state.totalWords = 0;
    m_state.openTabs.clear();
    m_state.activeDoc.clear();
    setContent(QString());
    updateDocLock();
    Q_EMIT changed();

    co_await refresh();
    if (!self || generation != m_generation)
        co_return Status();

    QSet<QString> markdown;
    for (const FileNode* node : listMarkdownFiles(m_state.tree))
        markdown.insert(node->path);
    // A link in the book that leads out of it is listed in the tree, but its
    // tab is not restored.
    const auto restorable = [&](const QString& tab) { return markdown.contains(tab) && isInBook(tab); };
    QStringList tabs;
    for (const QString& tabRel : record.openTabs) {
        const QString tab = normalizePath(joinPath(book, tabRel));
        if (!tabs.contains(tab) && restorable(tab))
            tabs.append(tab);
    }
    QString active;
    if (record.activeRel) {
        const QString candidate = normalizePath(joinPath(book, *record.activeRel));
        if (restorable(candidate))
            active = candidate;
    }
    if (active.isEmpty() && !tabs.isEmpty())
        active = tabs.last();
    m_state.openTabs = tabs;
    m_state.activeDoc = active;
    if (!active.isEmpty())
        showDoc(active);
    Q_EMIT changed();
    co_return Status();
}

BookStore::Scan BookStore::scanBook(const FileOps& files, const QString& book, const DocCache& known)
{
    Scan scan;
    scan.tree = buildTree(files, book);
    QStringList missing;
    for (const FileNode* chapter : listChapters(scan.tree))
        if (!known.contains(chapter->path))
            missing.append(chapter->path);
    // One pass on this worker thread: spreading the reads over a second pool
    // thread measured slower (the pool is shared and the reads contend).
    for (const QString& path : missing) {
        DecodedText read = files.readDocument(path).value_or(DecodedText{});
        const qsizetype words = countWords(read.text);
        scan.fresh.insert(path, CachedDoc{std::move(read.text), words, read.form});
    }
    return scan;
}

QCoro::Task<> BookStore::refresh()
{
    if (!hasBook())
        co_return;
    QPointer<BookStore> self(this);
    const quint64 generation = m_generation;
    const quint64 seq = ++m_refreshSeq;
    const FileOps* files = &m_files;
    const QString book = m_state.workspacePath;
    // The cache is shared with the scan, not copied; held only by the task so
    // that adding the scan's texts afterwards does not copy it either.
    QFuture<Scan> future =
        QtConcurrent::run([files, book, known = m_cache] { return scanBook(*files, book, known); });
    m_scans.removeIf([](const QFuture<Scan>& f) { return f.isFinished(); });
    m_scans.append(future);
    Scan scan = co_await future;
    if (!self || generation != m_generation || seq < m_appliedRefresh)
        co_return;
    m_appliedRefresh = seq;
    applyScan(std::move(scan));
}

void BookStore::applyScan(Scan scan)
{
    // Texts the program wrote while the scan ran are newer than what it read.
    for (auto it = scan.fresh.begin(); it != scan.fresh.end(); ++it)
        if (!m_cache.contains(it.key()))
            m_cache.insert(it.key(), std::move(it.value()));
    QHash<QString, qsizetype> words;
    qint64 total = 0;
    for (const FileNode* chapter : listChapters(scan.tree)) {
        // The active document's unsaved text counts, so that the next
        // keystroke's difference is not taken against the saved text.
        const qsizetype n = (m_state.dirty && chapter->path == m_state.activeDoc)
                                ? m_contentWords
                                : m_cache.value(chapter->path).words;
        words.insert(chapter->path, n);
        total += n;
    }
    m_state.tree = std::move(scan.tree);
    m_state.wordsByPath = std::move(words);
    m_state.totalWords = total;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> BookStore::createFolder(QString parentRel, std::optional<QString> name)
{
    if (!hasBook())
        co_return std::nullopt;
    QPointer<BookStore> self(this);
    if (!name) {
        AskOptions options;
        options.title = QStringLiteral("新建文件夹 New Folder");
        options.defaultValue = QStringLiteral("新建文件夹");
        options.placeholder = QStringLiteral("文件夹名 Folder name");
        options.okText = QStringLiteral("创建 Create");
        name = co_await m_ui.ask(options);
        if (!self || !name || !hasBook())
            co_return std::nullopt;
    }
    const QString clean = sanitizeName(*name);
    const QString target = normalizePath(joinPath(joinPath(m_state.workspacePath, parentRel), clean));
    if (m_files.pathExists(target)) {
        {
            const QString message = QStringLiteral("已存在同名项：\n") + clean;
            co_await notice(QStringLiteral("创建失败"), message);
        }
        co_return std::nullopt;
    }
    if (Status made = m_files.makeDir(target); !made) {
        {
            const QString message = made.error();
            co_await notice(QStringLiteral("新建文件夹失败"), message);
        }
        co_return std::nullopt;
    }
    m_state.expanded.insert(relPath(target, m_state.workspacePath), true);
    co_await refresh();
    if (!self)
        co_return std::nullopt;
    schedulePersist();
    co_return target;
}

QCoro::Task<std::optional<QString>> BookStore::createFile(QString parentRel, std::optional<QString> name)
{
    if (!hasBook())
        co_return std::nullopt;
    QPointer<BookStore> self(this);
    if (!name) {
        AskOptions options;
        options.title = QStringLiteral("新建章节 New Chapter");
        options.defaultValue = QStringLiteral("无题 Untitled");
        options.placeholder = QStringLiteral("章节名（自动补 .md）Chapter name");
        options.okText = QStringLiteral("创建 Create");
        name = co_await m_ui.ask(options);
        if (!self || !name || !hasBook())
            co_return std::nullopt;
    }
    QString clean = sanitizeName(*name);
    if (!hasChapterSuffix(clean))
        clean += QLatin1String(".md");
    const QString rel = parentRel.isEmpty() ? clean : parentRel + QLatin1Char('/') + clean;
    const QString target = normalizePath(joinPath(m_state.workspacePath, rel));
    if (m_files.pathExists(target)) {
        {
            const QString message = QStringLiteral("已存在同名文件：\n") + clean;
            co_await notice(QStringLiteral("创建失败"), message);
        }
        co_return std::nullopt;
    }
    if (Status written = m_files.writeText(target, QString()); !written) {
        {
            const QString message = written.error();
            co_await notice(QStringLiteral("新建章节失败"), message);
        }
        co_return std::nullopt;
    }
    cacheText(target, QString());
    if (!parentRel.isEmpty())
        m_state.expanded.insert(parentRel, true);
    m_state.wordsByPath.insert(target, 0);
    co_await refresh();
    if (!self)
        co_return std::nullopt;
    openDoc(target);
    schedulePersist();
    co_return target;
}

QCoro::Task<> BookStore::renameNode(QString path, QString newName)
{
    if (!hasBook())
        co_return;
    QPointer<BookStore> self(this);
    const QString p = normalizePath(path);
    const QString r = relPath(p, m_state.workspacePath);
    if (r == p || r == QLatin1String(".zentora") || r.startsWith(QLatin1String(".zentora/")))
        co_return;
    const FileNode* node = findEntry(m_state.tree, p);
    const bool isDir = node ? node->isDir : !hasChapterSuffix(baseName(p));
    QString name = sanitizeName(newName);
    if (!isDir && hasChapterSuffix(baseName(p)) && !hasChapterSuffix(name))
        name += QLatin1String(".md");
    const QString q = normalizePath(joinPath(parentPath(p), name));
    if (q == p || m_files.pathExists(q))
        co_return;
    if (p == m_state.activeDoc && m_state.dirty) {
        if (Status flushed = co_await flushSave(); !flushed || !self)
            co_return;
    }
    if (Status moved = m_files.renamePath(p, q); !moved)
        co_return;
    carryRecords(p, q);
    Q_EMIT changed();
    co_await refresh();
    if (!self)
        co_return;
    schedulePersist();
}

void BookStore::carryRecords(const QString& from, const QString& to)
{
    QHash<QString, qsizetype> words;
    for (auto it = m_state.wordsByPath.cbegin(); it != m_state.wordsByPath.cend(); ++it)
        words.insert(isAtOrBelow(it.key(), from) ? movedPath(it.key(), from, to) : it.key(), it.value());
    m_state.wordsByPath = std::move(words);

    DocCache cache;
    cache.reserve(m_cache.size());
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        cache.insert(isAtOrBelow(it.key(), from) ? movedPath(it.key(), from, to) : it.key(), it.value());
    m_cache = std::move(cache);

    const QString& book = m_state.workspacePath;
    const QString fromRel = relPath(from, book);
    const QString toRel = relPath(to, book);
    const auto carryKeys = [&](auto& map) {
        for (const QString& key : QStringList(map.keys())) {
            if (!isAtOrBelow(key, fromRel))
                continue;
            const auto value = map.value(key);
            map.remove(key);
            map.insert(movedPath(key, fromRel, toRel), value);
        }
    };
    carryKeys(m_state.statusByPath);
    carryKeys(m_state.expanded);

    QHash<QString, Conversion> conversions;
    for (auto it = m_conversions.cbegin(); it != m_conversions.cend(); ++it)
        conversions.insert(isAtOrBelow(it.key(), from) ? movedPath(it.key(), from, to) : it.key(),
                           it.value());
    m_conversions = std::move(conversions);

    for (QString& tab : m_state.openTabs)
        if (isAtOrBelow(tab, from))
            tab = movedPath(tab, from, to);
    if (isAtOrBelow(m_state.activeDoc, from))
        m_state.activeDoc = movedPath(m_state.activeDoc, from, to);
    if (m_state.aiTyping && isAtOrBelow(m_state.aiTyping->path, from))
        m_state.aiTyping->path = movedPath(m_state.aiTyping->path, from, to);
}

void BookStore::toggleExpand(const QString& rel)
{
    m_state.expanded.insert(rel, !m_state.expanded.value(rel, false));
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::setExpanded(const QString& rel, bool open)
{
    m_state.expanded.insert(rel, open);
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::setBookTitle(const QString& title)
{
    m_state.bookTitle = title;
    Q_EMIT changed();
}

void BookStore::clearWorkspace()
{
    ++m_generation;
    m_saveTimer.stop();
    m_persistTimer.stop();
    m_state.workspacePath.clear();
    m_state.activeDoc.clear();
    m_state.tree.clear();
    m_state.openTabs.clear();
    m_state.dirty = false;
    setContent(QString());
    m_conversions.clear();
    updateDocLock();
    Q_EMIT changed();
}

QCoro::Task<> BookStore::notice(QString title, QString message)
{
    // Arguments are built outside the co_await expression: GCC 12 mishandles
    // temporaries that live across a suspension.
    ConfirmOptions options;
    options.title = title;
    options.message = message;
    options.okText = QStringLiteral("知道了 OK");
    co_await m_ui.confirm(options);
}

// ---------------------------------------------------------------- documents

void BookStore::cacheText(const QString& path, const QString& text)
{
    // The program writes UTF-8 only.
    m_cache.insert(path, {text, countWords(text), TextForm::Utf8});
}

void BookStore::cacheDocument(const QString& path, DecodedText doc)
{
    const qsizetype words = countWords(doc.text);
    m_cache.insert(path, {std::move(doc.text), words, doc.form});
}

void BookStore::setContent(const QString& text)
{
    m_state.content = text;
    m_contentWords = countWords(text);
}

void BookStore::showDoc(const QString& path)
{
    // The text from the cache, else from the disk (then cached), else "".
    auto cached = m_cache.constFind(path);
    if (cached == m_cache.cend()) {
        cacheDocument(path, m_files.readDocument(path).value_or(DecodedText{}));
        cached = m_cache.constFind(path);
    }
    m_state.content = cached->text;
    m_contentWords = cached->words;
    m_state.dirty = false;
    updateDocLock();
}

void BookStore::updateDocLock()
{
    const QString& doc = m_state.activeDoc;
    const TextForm form = doc.isEmpty() ? TextForm::Utf8 : m_cache.value(doc).form;
    bool readOnly = false;
    switch (form) {
    case TextForm::Utf8:
        break;
    case TextForm::Gb18030:
        readOnly = m_conversions.value(doc, Conversion::Asking) == Conversion::Declined;
        break;
    case TextForm::Malformed:
    case TextForm::Binary:
        readOnly = true;
        break;
    }
    m_state.docForm = form;
    m_state.readOnly = readOnly;
    m_state.readOnlyReason = readOnly ? readOnlyReason(form) : QString();
}

void BookStore::noticeReadOnly()
{
    // Not waited for: the document shows behind the notice.
    (void)m_ui.notify(QStringLiteral("只读 Read-only"), m_state.readOnlyReason);
}

void BookStore::markAncestorsOpen(const QString& path)
{
    const QString r = relPath(path, m_state.workspacePath);
    if (r == path)
        return; // outside the book: no folders of the tree to open
    qsizetype slash = r.indexOf(QLatin1Char('/'));
    while (slash > 0) {
        m_state.expanded.insert(r.left(slash), true);
        slash = r.indexOf(QLatin1Char('/'), slash + 1);
    }
}

void BookStore::openDoc(const QString& path)
{
    const QString p = normalizePath(path);
    if (!isInBook(p))
        return;
    if (!m_state.tree.isEmpty()) {
        if (const FileNode* node = findEntry(m_state.tree, p); node && node->isDir)
            return;
    }
    if (p == m_state.activeDoc) {
        markAncestorsOpen(p);
        m_state.activeView = QStringLiteral("workbench");
        schedulePersist();
        Q_EMIT changed();
        return;
    }
    // Switching away from unsaved text that cannot be written would lose it:
    // the switch waits until the text is on disk.
    if (m_state.dirty && !m_state.activeDoc.isEmpty() && !flushPending().ok())
        return;
    markAncestorsOpen(p);
    m_state.activeDoc = p;
    if (!m_state.openTabs.contains(p))
        m_state.openTabs.append(p);
    m_state.activeView = QStringLiteral("workbench");
    showDoc(p);
    schedulePersist();
    Q_EMIT changed();
    if (m_state.readOnly)
        noticeReadOnly();
}

void BookStore::updateContent(const QString& text)
{
    if (m_state.activeDoc.isEmpty() || m_state.readOnly)
        return;
    const QString k = todayKey();
    const qsizetype oldWords = m_state.wordsByPath.value(m_state.activeDoc, 0);
    // Count only the changed stretch: the texts share a start and an end.
    const QStringView before(m_state.content), after(text);
    const qsizetype prefix = commonPrefix(before, after);
    const qsizetype suffix = commonSuffix(before, after, std::min(before.size(), after.size()) - prefix);
    const qsizetype newWords = m_contentWords -
                               countWords(before.sliced(prefix, before.size() - prefix - suffix)) +
                               countWords(after.sliced(prefix, after.size() - prefix - suffix));
    m_state.content = text;
    m_contentWords = newWords;
    m_state.dirty = true;
    m_state.wordsToday =
        (m_state.today == k ? m_state.wordsToday : 0) + std::max<qint64>(0, newWords - oldWords);
    m_state.today = k;
    m_state.wordsByPath.insert(m_state.activeDoc, newWords);
    m_state.totalWords += newWords - oldWords;
    m_saveTimer.start();
    Q_EMIT changed();
}

TextForm BookStore::formOf(const QString& path) const
{
    if (auto cached = m_cache.constFind(path); cached != m_cache.cend())
        return cached->form;
    return m_files.readDocument(path).value_or(DecodedText{}).form;
}

Status BookStore::writeDoc(const QString& doc, const QString& text)
{
    if (!isInBook(doc)) {
        qWarning().noquote() << "[bookStore] save doc failed" << doc << "outside the book";
        return Status::failure(QStringLiteral("outside the book: %1").arg(doc));
    }
    bool convert = false;
    switch (formOf(doc)) {
    case TextForm::Utf8:
        break;
    case TextForm::Gb18030:
        // Saving would replace the GB18030 bytes: only once the author agreed.
        if (!m_conversions.contains(doc))
            (void)askConversion(doc);
        if (m_conversions.value(doc) != Conversion::Accepted)
            return Status::failure(QStringLiteral("not converted to UTF-8: %1").arg(doc));
        convert = true;
        break;
    case TextForm::Malformed:
    case TextForm::Binary:
        return Status::failure(QStringLiteral("read-only: %1").arg(doc));
    }
    Status written = convert ? convertDoc(doc, text) : m_files.writeText(doc, text);
    if (!written) {
        qWarning().noquote() << "[bookStore] save doc failed" << doc << written.error();
        return written;
    }
    cacheText(doc, text);
    if (m_state.activeDoc == doc) {
        updateDocLock();
        // Text typed while this write ran is still unsaved.
        if (m_state.content == text)
            m_state.dirty = false;
        else
            m_saveTimer.start();
    }
    return written;
}

Status BookStore::convertDoc(const QString& doc, const QString& text)
{
    const QString& book = m_state.workspacePath;
    const QString trash = trashFolderOf(book);
    if (Status made = m_files.makeDir(trash); !made)
        return made;
    const QString entry =
        joinPath(trash, freeTrashName(m_files, trash, m_clock().toMSecsSinceEpoch(), baseName(doc)));
    if (Status moved = m_files.renamePath(doc, entry); !moved)
        return moved;
    // The original is an ordinary trash entry, so restoring it brings the bytes back.
    Status done = m_files.writeText(sidecarPath(entry), sidecarText(relPath(doc, book), false));
    if (done)
        done = m_files.writeText(doc, text);
    if (!done) {
        // Put the original back rather than leave its place empty.
        if (m_files.renamePath(entry, doc))
            m_files.removePath(sidecarPath(entry));
        return done;
    }
    m_conversions.remove(doc);
    return done;
}

QCoro::Task<> BookStore::askConversion(QString doc)
{
    QPointer<BookStore> self(this);
    m_conversions.insert(doc, Conversion::Asking);
    ConfirmOptions options;
    options.title = QStringLiteral("转换为 UTF-8 Convert to UTF-8");
    options.message =
        QStringLiteral("「%1」是 GB18030 编码。保存前需转换为 UTF-8，原文件移入回收站。\n"
                       "This file is GB18030-encoded. Saving converts it to UTF-8; the original "
                       "goes to the trash.")
            .arg(baseName(doc));
    options.okText = QStringLiteral("转换 Convert");
    const bool yes = co_await m_ui.confirm(options);
    if (!self)
        co_return;
    // Another book was loaded meanwhile: the answer belongs to nothing open.
    auto decision = m_conversions.find(doc);
    if (decision == m_conversions.end() || *decision != Conversion::Asking)
        co_return;
    *decision = yes ? Conversion::Accepted : Conversion::Declined;
    if (doc == m_state.activeDoc) {
        if (yes) {
            onAutoSave();
        } else {
            // The file stays as it is, so the editor shows what it holds.
            m_saveTimer.stop();
            const CachedDoc saved = m_cache.value(doc);
            if (auto words = m_state.wordsByPath.find(doc); words != m_state.wordsByPath.end()) {
                m_state.totalWords += saved.words - *words;
                *words = saved.words;
            }
            m_state.content = saved.text;
            m_contentWords = saved.words;
            m_state.dirty = false;
            updateDocLock();
            noticeReadOnly();
        }
    }
    Q_EMIT changed();
}

QCoro::Task<> BookStore::settleConversion(QString doc)
{
    QPointer<BookStore> self(this);
    if (!m_conversions.contains(doc)) {
        co_await askConversion(doc);
        co_return;
    }
    // Asked already (by the auto-save): wait for that answer.
    while (self && m_conversions.value(doc, Conversion::Accepted) == Conversion::Asking)
        co_await qCoro(this, &BookStore::changed);
}

void BookStore::onAutoSave()
{
    if (m_state.activeDoc.isEmpty() || !m_state.dirty)
        return;
    if (writeDoc(m_state.activeDoc, m_state.content).ok())
        schedulePersist();
    Q_EMIT changed();
}

void BookStore::save()
{
    (void)flushPending();
}

Status BookStore::flushPending()
{
    m_saveTimer.stop();
    if (m_state.dirty && !m_state.activeDoc.isEmpty()) {
        const QString doc = m_state.activeDoc;
        const QString text = m_state.content;
        const qsizetype words = m_contentWords;
        Status written = writeDoc(doc, text);
        if (!written) {
            Q_EMIT changed();
            return written;
        }
        const qsizetype old = m_state.wordsByPath.value(doc, 0);
        m_state.wordsByPath.insert(doc, words);
        m_state.totalWords += words - old;
        Q_EMIT changed();
    }
    m_persistTimer.stop();
    persistNow();
    return Status();
}

QCoro::Task<Status> BookStore::flushSave()
{
    QPointer<BookStore> self(this);
    const QString doc = m_state.activeDoc;
    if (m_state.dirty && !doc.isEmpty() && formOf(doc) == TextForm::Gb18030) {
        co_await settleConversion(doc);
        if (!self)
            co_return Status::failure(QStringLiteral("closed"));
    }
    // Single-file writes are synchronous, so the text is on disk when this returns.
    co_return flushPending();
}

void BookStore::flushNow()
{
    (void)flushPending();
}

void BookStore::schedulePersist()
{
    m_persistTimer.start();
}

void BookStore::persistNow()
{
    if (!hasBook())
        return;
    const QString& book = m_state.workspacePath;
    // The record alone would bring back, empty, a book folder that was moved or deleted.
    if (!m_files.pathExists(book)) {
        qWarning().noquote() << "[bookStore] persist meta failed"
                             << "book folder missing:" << book;
        return;
    }
    ProjectRecord record;
    record.targetWords = m_state.targetWords;
    record.statusByPath = m_state.statusByPath;
    record.expanded = m_state.expanded;
    for (const QString& tab : m_state.openTabs)
        record.openTabs.append(relPath(tab, book));
    if (!m_state.activeDoc.isEmpty())
        record.activeRel = relPath(m_state.activeDoc, book);
    record.wordsToday = m_state.wordsToday;
    record.today = m_state.today;
    if (Status written = m_files.writeText(joinPath(book, projectRecordRel), serializeProjectRecord(record));
        !written)
        qWarning().noquote() << "[bookStore] persist meta failed" << written.error();
}

QCoro::Task<> BookStore::closeTab(QString path)
{
    const QString p = normalizePath(path);
    if (p != m_state.activeDoc) {
        m_state.openTabs.removeAll(p);
        schedulePersist();
        Q_EMIT changed();
        co_return;
    }
    QPointer<BookStore> self(this);
    if (m_state.dirty) {
        if (Status flushed = co_await flushSave(); !flushed || !self)
            co_return;
    }
    m_state.openTabs.removeAll(p);
    if (!m_state.openTabs.isEmpty()) {
        openDoc(m_state.openTabs.last());
    } else {
        m_state.activeDoc.clear();
        setContent(QString());
        m_state.dirty = false;
        updateDocLock();
    }
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::closeOthers(const QString& path)
{
    const QString p = normalizePath(path);
    if (!isInBook(p))
        return;
    if (m_state.dirty && !m_state.activeDoc.isEmpty() && !flushPending().ok())
        return;
    m_state.openTabs = {p};
    if (p != m_state.activeDoc) {
        markAncestorsOpen(p);
        m_state.activeDoc = p;
        m_state.activeView = QStringLiteral("workbench");
        showDoc(p);
    }
    schedulePersist();
    Q_EMIT changed();
}

void BookStore::closeAll()
{
    if (m_state.dirty && !m_state.activeDoc.isEmpty() && !flushPending().ok())
        return;
    m_state.openTabs.clear();
    m_state.activeDoc.clear();
    setContent(QString());
    m_state.dirty = false;
    updateDocLock();
    schedulePersist();
    Q_EMIT changed();
}

QCoro::Task<Status> BookStore::applyDocEdit(QString path, QString text)
{
    const QString p = normalizePath(path);
    if (!isBookMarkdownPath(p, m_state.workspacePath) || !isInBook(p))
        co_return Status::failure(QStringLiteral("越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"));
    // The file's own bytes decide: a file not yet converted to UTF-8 is not replaced.
    if (const auto existing = m_files.readDocument(p); existing && existing->form != TextForm::Utf8)
        co_return Status::failure(QStringLiteral(
            "该文件不是 UTF-8 文本，为免损坏原文不能修改；GB18030 文件需作者先在编辑器中转换为 UTF-8"));
    if (Status written = m_files.writeText(p, text); !written)
        co_return written;
    QPointer<BookStore> self(this);
    cacheText(p, text);
    markAncestorsOpen(p);
    const qsizetype words = m_cache.value(p).words;
    m_state.totalWords += words - m_state.wordsByPath.value(p, 0);
    m_state.wordsByPath.insert(p, words);
    if (p == m_state.activeDoc) {
        m_state.content = text;
        m_contentWords = words;
        m_state.dirty = false;
        updateDocLock();
    }
    Q_EMIT changed();
    co_await refresh();
    if (self)
        schedulePersist();
    co_return Status();
}

void BookStore::setSelection(const QString& text)
{
    m_state.selectedText = text;
    Q_EMIT changed();
}

void BookStore::setEditorInserter(std::function<std::optional<QString>(const QString&)> inserter)
{
    m_editorInserter = std::move(inserter);
}

void BookStore::insertText(const QString& text)
{
    if (m_state.activeDoc.isEmpty())
        return;
    if (m_editorInserter) {
        if (auto whole = m_editorInserter(text)) {
            updateContent(*whole);
            return;
        }
    }
    updateContent(m_state.content + QLatin1String("\n\n") + text);
}

void BookStore::replaceSelection(const QString& text)
{
    if (m_state.activeDoc.isEmpty() || m_state.selectedText.isEmpty())
        return;
    // A selection that is not found as stored (its line breaks may differ)
    // leaves the text as it is.
    const qsizetype at = m_state.content.indexOf(m_state.selectedText);
    if (at < 0)
        return;
    QString next = m_state.content;
    next.replace(at, m_state.selectedText.size(), text);
    updateContent(next);
}

// ---------------------------------------------------------------- assistant typing

void BookStore::beginAiTyping(const QString& path, const QString& text)
{
    const QString p = normalizePath(path);
    if (!isInBook(p))
        return;
    m_state.aiTyping = AiTyping{p, text, false};
    if (p != m_state.activeDoc)
        openDoc(p);
    Q_EMIT changed();
}

void BookStore::updateAiTyping(const QString& text)
{
    if (!m_state.aiTyping)
        return;
    m_state.aiTyping->text = text;
    Q_EMIT changed();
}

void BookStore::markAiTypingDone()
{
    if (!m_state.aiTyping)
        return;
    m_state.aiTyping->done = true;
    Q_EMIT changed();
}

void BookStore::endAiTyping()
{
    if (!m_state.aiTyping)
        return;
    m_state.aiTyping.reset();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- interface state

void BookStore::setView(const QString& view)
{
    m_state.activeView = view;
    Q_EMIT changed();
}

void BookStore::setSidebarOpen(bool open)
{
    m_state.sidebarOpen = open;
    Q_EMIT changed();
}

void BookStore::toggleSidebar()
{
    m_state.sidebarOpen = !m_state.sidebarOpen;
    Q_EMIT changed();
}

void BookStore::toggleBottom()
{
    m_state.bottomOpen = !m_state.bottomOpen;
    Q_EMIT changed();
}

void BookStore::toggleAiPanel()
{
    m_state.aiPanelOpen = !m_state.aiPanelOpen;
    Q_EMIT changed();
}

void BookStore::setBottomTab(const QString& tab)
{
    m_state.bottomTab = tab;
    m_state.bottomOpen = true;
    Q_EMIT changed();
}

void BookStore::openSearch()
{
    setBottomTab(QStringLiteral("search"));
}

void BookStore::setSearchQuery(const QString& text)
{
    m_state.searchQuery = text;
    Q_EMIT changed();
}

void BookStore::setPanelSize(const QString& key, int px)
{
    if (key == QLatin1String("sidebar"))
        m_state.layout.sidebar = px;
    else if (key == QLatin1String("aiPanel"))
        m_state.layout.aiPanel = px;
    else if (key == QLatin1String("bottom"))
        m_state.layout.bottom = px;
    else
        return;
    Q_EMIT changed();
}
