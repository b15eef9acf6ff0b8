// Saving of BookStore: the active document (with the line break its file
// uses, and converting a file in another encoding once the author agrees) and
// the project record.
#include "bookstore.h"

#include <QDebug>
#include <QPointer>

#include <QCoro/QCoroTimer>

#include <chrono>

#include "bookstoreshared.h"
#include "chapterhistory.h"
#include "fileops.h"
#include "paths.h"
#include "uistore.h"

using bookstore::projectRecordRel;

BookStore::CachedDoc BookStore::fileOf(const QString& path) const
{
    if (auto cached = m_cache.constFind(path); cached != m_cache.cend())
        return *cached;
    DecodedText read = m_files.readDocument(path).value_or(DecodedText{});
    return {std::move(read.text), 0, read.form, std::move(read.encoding), read.lineEnding};
}

Status BookStore::writeDoc(const QString& doc, const QString& text)
{
    if (!isInBook(doc)) {
        qWarning().noquote() << "[bookStore] save doc failed" << doc << "outside the book";
        return Status::failure(QStringLiteral("outside the book: %1").arg(doc));
    }
    const CachedDoc file = fileOf(doc);
    bool convert = false;
    switch (file.form) {
    case TextForm::Utf8:
        break;
    case TextForm::Legacy:
        // Saving would replace the file's own bytes: only once the author agreed.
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
    // The editor's text has "\n" line breaks (text put in from elsewhere may
    // not); the file keeps the break it was found with.
    const QString lines = normalizeLineEndings(text);
    if (m_history) {
        const QString& before = file.text;
        if (convert)
            m_history->record(doc, before, HistoryCause::EncodingConversion);
        m_history->authorSaving(doc, before, lines);
    }
    const QString bytesText = withLineEnding(lines, file.lineEnding);
    Status written = convert ? convertDoc(doc, bytesText, file.encoding) : m_files.writeText(doc, bytesText);
    if (!written) {
        qWarning().noquote() << "[bookStore] save doc failed" << doc << written.error();
        return written;
    }
    cacheText(doc, lines, file.lineEnding);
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

Status BookStore::convertDoc(const QString& doc, const QString& bytesText, const QString& encoding)
{
    const QString& book = m_state.workspacePath;
    const QString trash = trashFolderOf(book);
    if (Status made = m_files.makeDir(trash); !made)
        return made;
    const QString entry =
        joinPath(trash, freeTrashName(m_files, trash, m_clock().toMSecsSinceEpoch(), baseName(doc)));
    if (Status moved = m_files.renamePath(doc, entry); !moved)
        return moved;
    // The original is an ordinary trash entry, so restoring it brings the bytes
    // back; its sidecar names the encoding, so that a restore while the
    // converted file holds its place puts it beside it.
    Status done = m_files.writeText(sidecarPath(entry), sidecarText(relPath(doc, book), false, encoding));
    if (done)
        done = m_files.writeText(doc, bytesText);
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
    const QString encoding = fileOf(doc).encoding;
    options.message = QStringLiteral("「%1」是 %2 编码。保存前需转换为 UTF-8，原文件移入回收站。\n"
                                     "This file is %2-encoded. Saving converts it to UTF-8; the original "
                                     "goes to the trash.")
                          .arg(baseName(doc), encoding);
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
            m_state.contentWords = saved.words;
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
    // Asked already (by the auto-save): wait for that answer. Polled rather
    // than awaiting `changed`, which QCoro would deliver queued and possibly
    // twice; a book closed meanwhile forgets the question and ends the wait too.
    while (self && m_conversions.value(doc, Conversion::Accepted) == Conversion::Asking)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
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
        const qsizetype words = m_state.contentWords;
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
    if (m_state.dirty && !doc.isEmpty() && fileOf(doc).form == TextForm::Legacy) {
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
    record.readingOrder = m_state.readingOrder;
    if (Status written = m_files.writeText(joinPath(book, projectRecordRel), serializeProjectRecord(record));
        !written)
        qWarning().noquote() << "[bookStore] persist meta failed" << written.error();
}
