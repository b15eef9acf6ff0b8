// The book store's side of a book-wide replace: whole chapter texts written
// one after another without telling the views each time.
#include "bookstore.h"
#include "bookstoreshared.h"
#include "chapterhistory.h"
#include "fileops.h"
#include "paths.h"

std::optional<DecodedText> BookStore::docNow(const QString& path) const
{
    const QString p = normalizePath(path);
    if (p == m_state.activeDoc && m_state.dirty) {
        const CachedDoc file = fileOf(p);
        return DecodedText{m_state.content, file.form, file.encoding, file.lineEnding};
    }
    return m_files.readDocument(p);
}

Status BookStore::replaceDocText(const QString& path, const DecodedText& now, const QString& text,
                                 HistoryCause cause)
{
    const QString p = normalizePath(path);
    const QString rel = relPath(p, m_state.workspacePath);
    if (!isBookMarkdownPath(p, m_state.workspacePath) || rel == QLatin1String(".zentora") ||
        rel.startsWith(QLatin1String(".zentora/")) || !isInBook(p))
        return Status::failure(QStringLiteral("不在书稿内的文件 Not a chapter of the book: %1").arg(rel));
    // Only UTF-8 files are replaced; each keeps its line break.
    const DecodedText* existing = &now;
    if (existing->form != TextForm::Utf8)
        return Status::failure(
            QStringLiteral("不是 UTF-8 文本，未修改 Not UTF-8 text, left alone: %1").arg(rel));
    const QString lines = normalizeLineEndings(text);
    if (m_history)
        m_history->record(p, existing->text, cause);
    if (Status written = m_files.writeText(p, withLineEnding(lines, existing->lineEnding)); !written)
        return written;
    cacheText(p, lines, existing->lineEnding);
    const qsizetype words = m_cache.value(p).words;
    m_state.totalWords += words - m_state.wordsByPath.value(p, 0);
    m_state.wordsByPath.insert(p, words);
    if (p == m_state.activeDoc) {
        // The editor's unsaved text was the replace's starting point and is
        // now written with it: nothing is left to save.
        m_saveTimer.stop();
        m_state.content = lines;
        m_state.contentWords = words;
        m_state.dirty = false;
        updateDocLock();
    }
    return Status();
}

void BookStore::replacedDocs()
{
    schedulePersist();
    Q_EMIT changed();
}
