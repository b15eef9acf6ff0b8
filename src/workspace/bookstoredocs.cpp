// Documents and tabs of BookStore, and the assistant's typing into them.
#include "bookstore.h"

#include <QPointer>

#include <algorithm>
#include <cstring>

#include "chapterhistory.h"
#include "fileops.h"
#include "paths.h"
#include "uistore.h"
#include "writingstats.h"

namespace {

QString readOnlyReason(TextForm form)
{
    switch (form) {
    case TextForm::Binary:
        return QStringLiteral("该文件含二进制内容，只能查看，不会被保存。\n"
                              "This file holds binary data: it is shown read-only and never saved.");
    case TextForm::Malformed:
        return QStringLiteral(
            "该文件不是 UTF-8 编码，也无法确定它用的是哪种编码；为免损坏原文，只能查看，不会被保存。\n"
            "This file is not UTF-8 and its encoding cannot be told with confidence: it is shown "
            "read-only and never saved, so the original stays intact.");
    case TextForm::Legacy:
        return QStringLiteral("未转换为 UTF-8，该文件只能查看，修改不会保存。\n"
                              "Not converted to UTF-8: the file is read-only and edits are not saved.");
    case TextForm::Utf8:
        break;
    }
    return QString();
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

// While the assistant's write into the active document is shown, the editor
// is closed to the author; text put in then would land out of sight, behind
// the write, and be saved (or kept when the write fails).
bool aiWritesActiveDoc(const BookStore::State& s)
{
    return s.aiTyping && !s.activeDoc.isEmpty() && s.aiTyping->path == s.activeDoc;
}

} // namespace

void BookStore::showDoc(const QString& path)
{
    // The text from the cache, else from the disk (then cached), else "".
    auto cached = m_cache.constFind(path);
    if (cached == m_cache.cend()) {
        cacheDocument(path, m_files.readDocument(path).value_or(DecodedText{}));
        cached = m_cache.constFind(path);
    }
    m_state.content = cached->text;
    m_state.contentWords = cached->words;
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
    case TextForm::Legacy:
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
    m_state.switchNotice.clear();
}

void BookStore::refuseSwitch(const Status& failed, bool closing)
{
    const QString text =
        closing ? QStringLiteral("「%1」未能保存，标签未关闭 %1 could not be saved, so no tab was closed: %2")
                : QStringLiteral("「%1」未能保存，未切换文档 %1 could not be saved, so the document was not "
                                 "switched: %2");
    m_state.switchNotice = text.arg(baseName(m_state.activeDoc), failed.error());
    Q_EMIT changed();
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
    if (m_state.dirty && !m_state.activeDoc.isEmpty()) {
        if (Status flushed = flushPending(); !flushed) {
            refuseSwitch(flushed, false);
            return;
        }
    }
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
    const qsizetype removedWords = countWords(before.sliced(prefix, before.size() - prefix - suffix));
    const qsizetype addedWords = countWords(after.sliced(prefix, after.size() - prefix - suffix));
    const qsizetype newWords = m_state.contentWords - removedWords + addedWords;
    m_state.content = text;
    m_state.contentWords = newWords;
    m_state.dirty = true;
    m_state.wordsToday =
        (m_state.today == k ? m_state.wordsToday : 0) + std::max<qint64>(0, newWords - oldWords);
    m_state.today = k;
    m_state.wordsByPath.insert(m_state.activeDoc, newWords);
    m_state.totalWords += newWords - oldWords;
    if (m_stats)
        m_stats->recordTyping(m_state.activeDoc, removedWords, addedWords, newWords);
    m_saveTimer.start();
    Q_EMIT changed();
}

std::optional<QString> BookStore::currentText(const QString& path) const
{
    if (path == m_state.activeDoc && m_state.dirty)
        return m_state.content;
    // With "\n" line breaks, as the editor holds every text.
    if (auto doc = m_files.readDocument(path))
        return std::move(doc->text);
    return std::nullopt;
}

void BookStore::recordClosedTab(const QString& path)
{
    if (m_history)
        m_history->tabClosed(path, cachedText(path));
}

QCoro::Task<> BookStore::closeTab(QString path)
{
    const QString p = normalizePath(path);
    if (p != m_state.activeDoc) {
        if (m_state.openTabs.contains(p))
            recordClosedTab(p);
        m_state.openTabs.removeAll(p);
        schedulePersist();
        Q_EMIT changed();
        co_return;
    }
    QPointer<BookStore> self(this);
    if (m_state.dirty) {
        Status flushed = co_await flushSave();
        if (!self)
            co_return;
        if (!flushed) {
            if (p == m_state.activeDoc)
                refuseSwitch(flushed, true);
            co_return;
        }
    }
    recordClosedTab(p);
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
    if (m_state.dirty && !m_state.activeDoc.isEmpty()) {
        if (Status flushed = flushPending(); !flushed) {
            refuseSwitch(flushed, true);
            return;
        }
    }
    for (const QString& tab : std::as_const(m_state.openTabs))
        if (tab != p)
            recordClosedTab(tab);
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
    if (m_state.dirty && !m_state.activeDoc.isEmpty()) {
        if (Status flushed = flushPending(); !flushed) {
            refuseSwitch(flushed, true);
            return;
        }
    }
    for (const QString& tab : std::as_const(m_state.openTabs))
        recordClosedTab(tab);
    m_state.openTabs.clear();
    m_state.activeDoc.clear();
    setContent(QString());
    m_state.dirty = false;
    updateDocLock();
    schedulePersist();
    Q_EMIT changed();
}

QCoro::Task<Status> BookStore::applyDocEdit(QString path, QString text, HistoryCause cause)
{
    const QString p = normalizePath(path);
    if (!isBookMarkdownPath(p, m_state.workspacePath) || !isInBook(p))
        co_return Status::failure(QStringLiteral("越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"));
    // The file's own bytes decide: a file not yet converted to UTF-8 is not replaced.
    const auto existing = m_files.readDocument(p);
    if (existing && existing->form != TextForm::Utf8)
        co_return Status::failure(
            QStringLiteral("该文件不是 UTF-8 文本，为免损坏原文不能修改；其他编码的文件需"
                           "作者先在编辑器中转换为 UTF-8"));
    // A file keeps its line break; a new one takes the text's own.
    const LineEnding ending = existing ? existing->lineEnding : lineEndingOf(text);
    text = normalizeLineEndings(std::move(text));
    // The text replaced, unsaved edits included, goes into the history first.
    if (m_history) {
        if (const auto before = currentText(p))
            m_history->record(p, *before, cause);
    }
    if (Status written = m_files.writeText(p, withLineEnding(text, ending)); !written)
        co_return written;
    QPointer<BookStore> self(this);
    cacheText(p, text, ending);
    markAncestorsOpen(p);
    const qsizetype words = m_cache.value(p).words;
    m_state.totalWords += words - m_state.wordsByPath.value(p, 0);
    m_state.wordsByPath.insert(p, words);
    if (m_stats)
        m_stats->recordRewrite(p, words);
    if (p == m_state.activeDoc) {
        m_state.content = text;
        m_state.contentWords = words;
        m_state.dirty = false;
        updateDocLock();
    }
    Q_EMIT changed();
    co_await refresh();
    if (self)
        schedulePersist();
    co_return Status();
}

void BookStore::setSelection(const QString& text, qsizetype start)
{
    m_state.selectedText = text;
    m_state.selectionStart = text.isEmpty() ? -1 : start;
    Q_EMIT changed();
}

void BookStore::setEditorInserter(std::function<std::optional<QString>(const QString&)> inserter)
{
    m_editorInserter = std::move(inserter);
}

void BookStore::insertText(const QString& text)
{
    if (m_state.activeDoc.isEmpty() || aiWritesActiveDoc(m_state))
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
    if (m_state.activeDoc.isEmpty() || m_state.selectedText.isEmpty() || aiWritesActiveDoc(m_state))
        return;
    // The same words may stand earlier in the chapter: the author's
    // selection is replaced where it was made. When the text has changed
    // there since, the words are looked for; a selection not found as stored
    // (its line breaks may differ) leaves the text as it is.
    const QString& selected = m_state.selectedText;
    const qsizetype start = m_state.selectionStart;
    const bool inPlace = start >= 0 && start <= m_state.content.size() - selected.size() &&
                         QStringView(m_state.content).sliced(start, selected.size()) == selected;
    const qsizetype at = inPlace ? start : m_state.content.indexOf(selected);
    if (at < 0)
        return;
    QString next = m_state.content;
    next.replace(at, selected.size(), text);
    updateContent(next);
}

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
