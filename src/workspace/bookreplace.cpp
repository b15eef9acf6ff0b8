/*
 * Runs a book-wide find and replace in three phases. preview collects each chapter's text: the
 * editor's text for the active document, the store's cache, or a null text that tells the worker
 * to read the disk. It runs the static run on a thread pool, and finished installs the result only
 * while its generation is still the newest. Unchecked hits are kept as path-plus-key strings that
 * survive previews of the same search. replaceAll is a coroutine that writes through the BookStore
 * in time slices, matching files edited since the preview again by key. undo restores each file
 * only where it still holds what was written.
 */
#include "bookreplace.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

#include <QCoro/QCoroTimer>

#include "bookstore.h"
#include "fileops.h"
#include "filetree.h"
#include "paths.h"

namespace {

// Characters of context kept before and after a match when building the preview stretches.
constexpr qsizetype contextBefore = 24;
constexpr qsizetype contextAfter = 48;
constexpr qint64 sliceMs = 25; // the interface stays responsive between slices of a run

} // namespace

// Counting ordinals per line relies on matches arriving in text order, so that matches on one line
// are consecutive.
QList<ReplaceHit> replaceHits(const TextMatcher& matcher, const QString& text,
                              const QList<TextMatch>& matches)
{
    QList<ReplaceHit> hits;
    hits.reserve(matches.size());
    QHash<QString, int> seen; // line + ordinal → how many such came before
    LineSpan line{-1, -1};
    int ordinal = 0;
    const QStringView all(text);
    for (const TextMatch& m : matches) {
        // A match that starts at or past the current line's end, or the very first match, opens a
        // new line and resets the ordinal. Each further match on the same line increments it.
        if (m.start >= line.end || line.start < 0) {
            line = lineAt(all, m.start);
            ordinal = 0;
        } else {
            ++ordinal;
        }
        // For a match at 100 on a line starting at 90, from = max(90, 76) = 90, so no lead
        // ellipsis is added. A match at 150 gives from = 126 and a lead "…".
        const qsizetype from = std::max(line.start, m.start - contextBefore);
        // The outer max keeps the whole match even when it runs past the line's end, where
        // min(line.end, …) alone would cut it.
        const qsizetype to = std::max(m.end(), std::min(line.end, m.end() + contextAfter));
        const QString lead = from > line.start ? QStringLiteral("…") : QString();
        const QString tail = to < line.end ? QStringLiteral("…") : QString();
        const QStringView prefix = all.sliced(from, m.start - from);
        const QStringView suffix = all.sliced(m.end(), to - m.end());
        ReplaceHit hit;
        hit.match = m;
        hit.before = lead;
        hit.before += prefix;
        hit.before += all.sliced(m.start, m.length);
        hit.before += suffix;
        hit.before += tail;
        hit.after = lead;
        hit.after += prefix;
        hit.after += matcher.replacementFor(all, m);
        hit.after += suffix;
        hit.after += tail;
        // The key is the line's text, then the ordinal, then how many earlier hits had the same
        // line text and ordinal. For two identical lines, each with a first match, this gives
        // "line·0·0" and then "line·0·1", so equal lines stay distinct.
        QString key = all.sliced(line.start, line.end - line.start).toString();
        key += QChar(0x1f) + QString::number(ordinal);
        const int dup = seen[key]++;
        key += QChar(0x1f) + QString::number(dup);
        hit.key = std::move(key);
        hits.append(std::move(hit));
    }
    return hits;
}

BookReplace::BookReplace(BookStore& book, const FileOps& files, QObject* parent)
    : QObject(parent), m_book(book), m_filesAccess(files)
{
    // Once the book is destroyed, the flag stops further work and the wait blocks until running
    // previews have finished.
    connect(&book, &QObject::destroyed, this, [this] {
        m_bookGone = true;
        waitForWorkers();
    });
}

BookReplace::~BookReplace()
{
    waitForWorkers();
}

void BookReplace::waitForWorkers()
{
    // Each preview's watcher is a child, and finished schedules its deletion, so this waits only
    // on watchers not yet deleted.
    for (auto* watcher : findChildren<QFutureWatcher<Outcome>*>())
        watcher->waitForFinished();
}

void BookReplace::clear()
{
    // Bumping the generation even when nothing is shown makes any preview still running discard
    // its result when it arrives.
    ++m_generation;
    // When nothing is shown there is nothing to announce, so no previewChanged is emitted.
    if (m_files.isEmpty() && m_shownQuery == TextQuery())
        return;
    m_files.clear();
    m_shownQuery = TextQuery();
    Q_EMIT previewChanged();
}

void BookReplace::preview(const TextQuery& query)
{
    if (m_bookGone)
        return;
    const auto& state = m_book.state();
    // The probe is only used to reject invalid queries before any work starts.
    const TextMatcher probe(query);
    if (query.find.isEmpty() || !probe.valid() || state.workspacePath.isEmpty()) {
        clear();
        return;
    }
    const quint64 generation = ++m_generation;
    QList<Source> sources;
    const auto chapters = listChapters(state.tree);
    sources.reserve(chapters.size());
    for (const FileNode* chapter : chapters) {
        Source s{chapter->path, chapter->rel, {}};
        if (chapter->path == state.activeDoc)
            s.text = state.content;
        else if (m_book.isCached(chapter->path))
            s.text = m_book.cachedText(chapter->path);
        // A null text means "read from disk". An open or cached chapter whose text is null is
        // therefore turned into a non-null empty string, so the worker does not read the file over
        // it.
        if ((chapter->path == state.activeDoc || m_book.isCached(chapter->path)) && s.text.isNull())
            s.text = QLatin1String("");
        sources.append(std::move(s));
    }
    // The lambda captures only the FileOps pointer, so the worker thread never touches this
    // object.
    const FileOps* files = &m_filesAccess;
    auto read = [files](const QString& path) -> std::optional<QString> {
        auto doc = files->readDocument(path);
        if (!doc || doc->form != TextForm::Utf8)
            return std::nullopt; // only UTF-8 chapters are replaced
        return std::move(doc->text);
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] { finished(watcher); });
    // m_running counts previews in flight; busy() reports true while it is nonzero.
    ++m_running;
    // run is static and receives everything by value, so the worker works only on its own copies.
    watcher->setFuture(QtConcurrent::run(&BookReplace::run, generation, query, std::move(sources), read));
}

BookReplace::Outcome BookReplace::run(quint64 generation, TextQuery query, QList<Source> sources,
                                      std::function<std::optional<QString>(const QString&)> read)
{
    Outcome out;
    out.generation = generation;
    out.query = query;
    const TextMatcher matcher(query);
    for (Source& s : sources) {
        // A chapter that cannot be read, or is not UTF-8, gets a null text here.
        if (s.text.isNull())
            s.text = read(s.path).value_or(QString());
        const QList<TextMatch> matches = matcher.matches(s.text);
        if (matches.isEmpty())
            continue;
        // The searched text is kept with the hits, so replaceAll can tell whether the file has
        // changed since.
        ReplaceFile file{s.path, s.rel, std::move(s.text), {}};
        file.hits = replaceHits(matcher, file.text, matches);
        out.files.append(std::move(file));
    }
    return out;
}

void BookReplace::finished(QFutureWatcher<Outcome>* watcher)
{
    --m_running;
    Outcome out = watcher->result();
    watcher->deleteLater();
    // The watcher is released and the counter lowered before this check, so a stale or orphaned
    // result still frees its resources.
    if (m_bookGone || out.generation != m_generation)
        return;
    // The author's unchecked hits belong to what was looked for.
    const TextQuery& was = m_shownQuery;
    // The replacement text is not compared, so editing only the replacement keeps the author's
    // unchecked hits.
    if (was.find != out.query.find || was.matchCase != out.query.matchCase ||
        was.wholeWord != out.query.wholeWord || was.regex != out.query.regex)
        m_unchecked.clear();
    m_files = std::move(out.files);
    m_shownQuery = out.query;
    Q_EMIT previewChanged();
}

int BookReplace::hitCount() const
{
    int n = 0;
    for (const ReplaceFile& f : m_files)
        n += int(f.hits.size());
    return n;
}

// One entry per hit: the path, a separator character, then the hit's key.
QString BookReplace::uncheckKey(const QString& path, const QString& key)
{
    return path + QChar(0x1e) + key;
}

bool BookReplace::isChecked(const QString& path, const ReplaceHit& hit) const
{
    // When nothing has been unchecked, every hit is checked, without building a key.
    if (m_unchecked.isEmpty())
        return true;
    return !m_unchecked.contains(uncheckKey(path, hit.key));
}

void BookReplace::setChecked(const QString& path, const ReplaceHit& hit, bool checked)
{
    // Hits start checked, and only unchecked ones are stored, so checking again just removes the
    // entry.
    if (checked)
        m_unchecked.remove(uncheckKey(path, hit.key));
    else
        m_unchecked.insert(uncheckKey(path, hit.key));
}

void BookReplace::setFileChecked(const QString& path, bool checked)
{
    for (const ReplaceFile& f : m_files) {
        if (f.path != path)
            continue;
        for (const ReplaceHit& h : f.hits)
            setChecked(path, h, checked);
    }
}

int BookReplace::checkedCount() const
{
    int n = 0;
    for (const ReplaceFile& f : m_files) {
        for (const ReplaceHit& h : f.hits)
            n += isChecked(f.path, h) ? 1 : 0;
    }
    return n;
}

int BookReplace::checkedFileCount() const
{
    int n = 0;
    for (const ReplaceFile& f : m_files) {
        // A file counts once if at least one of its hits is checked.
        n += std::any_of(f.hits.cbegin(), f.hits.cend(),
                         [this, &f](const ReplaceHit& h) { return isChecked(f.path, h); })
                 ? 1
                 : 0;
    }
    return n;
}

QCoro::Task<ReplaceOutcome> BookReplace::replaceAll()
{
    ReplaceOutcome out;
    // A run already writing, or a destroyed book, returns an empty outcome at once.
    if (m_busyWriting || m_bookGone)
        co_return out;
    // The QPointer shows whether this object was deleted while the coroutine was suspended at a
    // co_await.
    QPointer<BookReplace> self(this);
    BookStore* book = &m_book;
    m_busyWriting = true;
    m_cancel = false;
    const TextMatcher matcher(m_shownQuery);
    const QString bookFolder = book->state().workspacePath;
    // The files with checked hits, the active document first: once written
    // the editor shows its new text, before the author can type into the old.
    struct Planned
    {
        const ReplaceFile* file;
        QList<TextMatch> chosen;
        QList<qsizetype> checked; // indices of the checked hits
    };
    // The loop works on a copy, so a preview finishing mid-run cannot change the plan.
    // Planned::file points into this copy, which lives as long as the coroutine.
    const QList<ReplaceFile> files = m_files;
    const bool everything = m_unchecked.isEmpty();
    QList<Planned> plan;
    for (const ReplaceFile& f : files) {
        Planned p{&f, {}, {}};
        p.chosen.reserve(f.hits.size());
        p.checked.reserve(f.hits.size());
        for (qsizetype i = 0; i < f.hits.size(); ++i) {
            if (everything || isChecked(f.path, f.hits[i])) {
                p.chosen.append(f.hits[i].match);
                p.checked.append(i);
            }
        }
        if (p.chosen.isEmpty())
            continue;
        if (f.path == book->state().activeDoc)
            plan.prepend(std::move(p));
        else
            plan.append(std::move(p));
    }
    // The undo record is reset before anything is written, so undo covers only this run.
    m_written.clear();
    m_undoBook = bookFolder;
    Q_EMIT undoChanged();

    QElapsedTimer slice;
    slice.start();
    int done = 0;
    const int total = int(plan.size());
    Q_EMIT progress(0, total);
    for (const Planned& p : plan) {
        // Checked between files only: deletion of this object, cancel(), or a switch to another
        // book ends the run with cancelled set.
        if (!self || m_cancel || book->state().workspacePath != bookFolder) {
            out.cancelled = true;
            break;
        }
        const ReplaceFile& f = *p.file;
        const auto now = book->docNow(f.path);
        QList<TextMatch> chosen = p.chosen;
        if (!now) {
            out.failed.append(QStringLiteral("%1: 文件已不存在 gone").arg(f.rel));
        } else {
            // Only the checked hits' keys are looked for in the new text. For example, if 3 hits
            // were chosen and 2 keys are found again, 2 are replaced and skipped grows by 1.
            if (now->text != f.text) {
                // Changed since the preview: only the hits found again, unchanged, are replaced.
                const QList<TextMatch> fresh = matcher.matches(now->text);
                const QList<ReplaceHit> freshHits = replaceHits(matcher, now->text, fresh);
                QSet<QString> keys;
                for (const qsizetype i : p.checked)
                    keys.insert(f.hits[i].key);
                chosen.clear();
                for (qsizetype i = 0; i < fresh.size(); ++i) {
                    if (keys.contains(freshHits[i].key))
                        chosen.append(fresh[i]);
                }
                if (chosen.size() < p.chosen.size()) {
                    out.skipped += int(p.chosen.size() - chosen.size());
                    out.skippedIn.append(f.rel);
                }
            }
            if (!chosen.isEmpty()) {
                const QString after = matcher.replaced(now->text, chosen);
                // The current document is passed along with the new text, so the store can record
                // the text it replaces.
                const Status written = book->replaceDocText(f.path, *now, after, HistoryCause::Replace);
                if (!written) {
                    out.failed.append(QStringLiteral("%1: %2").arg(f.rel, written.error()));
                } else {
                    // The text that was replaced and the text that was written are kept, so undo
                    // can restore one and recognise the other.
                    m_written.append({f.path, f.rel, now->text, after});
                    out.replaced += int(chosen.size());
                    out.changed.append(f.rel);
                    // The active document is announced at once, so the editor shows its new text
                    // before later files are written.
                    if (f.path == book->state().activeDoc)
                        book->replacedDocs();
                }
            }
        }
        Q_EMIT progress(++done, total);
        // After 25 ms or more of work, a zero-length sleep returns to the event loop, so the
        // interface stays responsive.
        if (slice.elapsed() >= sliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            slice.restart();
        }
    }
    // If this object was deleted, its members are left untouched and the partial outcome is
    // returned.
    if (!self)
        co_return out;
    m_busyWriting = false;
    book->replacedDocs();
    Q_EMIT undoChanged();
    co_return out;
}

bool BookReplace::canUndo() const
{
    // Undo needs a recorded run, no run in progress, and the same book still open as the one
    // written to.
    return !m_written.isEmpty() && !m_busyWriting && m_undoBook == m_book.state().workspacePath;
}

QCoro::Task<UndoOutcome> BookReplace::undo()
{
    UndoOutcome out;
    if (!canUndo())
        co_return out;
    QPointer<BookReplace> self(this);
    BookStore* book = &m_book;
    m_busyWriting = true;
    // Taking the record empties it, so undo is one step only, and undoChanged lets listeners see
    // canUndo turn false.
    const QList<Written> written = std::exchange(m_written, {});
    Q_EMIT undoChanged();
    QElapsedTimer slice;
    slice.start();
    int done = 0;
    Q_EMIT progress(0, int(written.size()));
    for (const Written& w : written) {
        // Leaving the loop here reports the remaining files in no list at all.
        if (!self || book->state().workspacePath != m_undoBook)
            break;
        const auto now = book->docNow(w.path);
        // A file whose text is no longer exactly what was written, or that no longer exists, keeps
        // the author's later edits.
        if (!now || now->text != w.after) {
            out.leftAlone.append(w.rel); // edited (or removed) since: the author's work stays
        } else if (const Status st = book->replaceDocText(w.path, *now, w.before, HistoryCause::UndoReplace);
                   !st) {
            out.failed.append(QStringLiteral("%1: %2").arg(w.rel, st.error()));
        } else {
            out.restored.append(w.rel);
        }
        Q_EMIT progress(++done, int(written.size()));
        if (slice.elapsed() >= sliceMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            slice.restart();
        }
    }
    if (!self)
        co_return out;
    m_busyWriting = false;
    book->replacedDocs();
    Q_EMIT undoChanged();
    co_return out;
}
