#include "booksearch.h"

#include <QSet>
#include <QtConcurrent>

#include "bookstore.h"
#include "fileops.h"
#include "paths.h"

QString searchSnippet(const QString& text, qsizetype position, qsizetype length)
{
    const qsizetype start = std::max<qsizetype>(0, position - 24);
    const qsizetype end = std::min(text.size(), position + length + 48);
    QString snippet = text.mid(start, end - start);
    snippet.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return (start > 0 ? QStringLiteral("…") : QString()) + snippet + QStringLiteral("…");
}

QList<SearchGroup> groupSearchHits(const QList<SearchHit>& hits)
{
    QList<SearchGroup> groups;
    QHash<QString, qsizetype> index;
    for (const SearchHit& hit : hits) {
        const qsizetype slash = hit.rel.lastIndexOf(QLatin1Char('/'));
        const QString label = slash < 0 ? QStringLiteral("（根目录）") : hit.rel.left(slash);
        auto it = index.find(label);
        if (it == index.end()) {
            it = index.insert(label, groups.size());
            groups.append({label, {}});
        }
        groups[*it].hits.append(hit);
    }
    return groups;
}

BookSearch::BookSearch(const BookStore& book, const FileOps& files, QObject* parent)
    : QObject(parent), m_book(book), m_files(files)
{
    // A view may outlive the stores (the window is torn down after them): a
    // worker must not read through a file service that is going away.
    connect(&book, &QObject::destroyed, this, [this] {
        m_bookGone = true;
        waitForWorkers();
    });
}

BookSearch::~BookSearch()
{
    waitForWorkers();
}

void BookSearch::waitForWorkers()
{
    // A running worker holds no pointer to this object; wait so it does not
    // outlive the file service it reads through.
    for (auto* watcher : findChildren<QFutureWatcher<Outcome>*>())
        watcher->waitForFinished();
}

void BookSearch::clear()
{
    ++m_generation;
    m_shown = Snapshot();
    if (m_hits.isEmpty() && m_shownQuery.isEmpty())
        return;
    m_hits.clear();
    m_hitIndex.clear();
    m_shownQuery.clear();
    Q_EMIT resultsChanged();
}

void BookSearch::search(const QString& query)
{
    if (m_bookGone)
        return;
    const QString q = query.trimmed().toLower();
    const auto& state = m_book.state();
    if (q.isEmpty() || state.workspacePath.isEmpty()) {
        clear();
        return;
    }
    if (searchActiveOnly(q))
        return;
    if (m_keptBook != state.workspacePath) {
        m_kept.clear();
        m_keptBook = state.workspacePath;
    }
    const quint64 generation = ++m_generation;
    QList<Source> sources;
    const auto chapters = listChapters(state.tree);
    sources.reserve(chapters.size());
    m_pending = {state.workspacePath, state.tree.constData(), m_book.cacheRevision(), state.activeDoc, -1};
    for (const FileNode* chapter : chapters) {
        const bool active = chapter->path == state.activeDoc;
        if (active)
            m_pending.activeIndex = int(sources.size());
        Source s{chapter->path, chapter->rel, {}, {}, std::nullopt};
        const bool cached = !active && m_book.isCached(chapter->path);
        if (active)
            s.text = state.content;
        else if (cached)
            s.text = m_book.cachedText(chapter->path);
        // An empty text is a text. Null stands only for "not cached: read it",
        // and would let an emptied chapter keep its earlier text below.
        if ((active || cached) && s.text.isNull())
            s.text = QLatin1String("");
        const auto kept = m_kept.constFind(chapter->path);
        if (kept != m_kept.constEnd()) {
            // What was kept serves only while the chapter's text is the same; a
            // text read from disk before stays until the store caches a newer one.
            const bool same =
                s.text.isNull() || kept->text.constData() == s.text.constData() || kept->text == s.text;
            if (same) {
                if (s.text.isNull())
                    s.text = kept->text;
                s.lowered = kept->lowered;
                if (kept->query == q)
                    s.known = kept->hit;
            }
        }
        sources.append(std::move(s));
    }
    const FileOps* files = &m_files;
    auto read = [files](const QString& path) { return files->readText(path); };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] { finished(watcher); });
    ++m_running;
    watcher->setFuture(QtConcurrent::run(&BookSearch::run, generation, q, std::move(sources), read));
}

BookSearch::Outcome BookSearch::run(quint64 generation, QString query, QList<Source> sources,
                                    std::function<std::optional<QString>(const QString&)> read)
{
    Outcome out;
    out.generation = generation;
    out.query = query;
    out.found.reserve(sources.size());
    for (Source& s : sources) {
        Found f{s.path, std::move(s.text), std::move(s.lowered), std::nullopt};
        if (s.known) {
            f.hit = *s.known;
            out.found.append(std::move(f));
            continue;
        }
        if (f.text.isNull())
            f.text = read(s.path).value_or(QString(QLatin1String(""))); // unreadable: empty text
        if (f.lowered.isNull())
            f.lowered = f.text.toLower();
        const qsizetype at = f.lowered.indexOf(query);
        if (at >= 0)
            f.hit = SearchHit{s.path, s.rel, searchSnippet(f.text, at, query.size())};
        out.found.append(std::move(f));
    }
    return out;
}

void BookSearch::finished(QFutureWatcher<Outcome>* watcher)
{
    --m_running;
    Outcome out = watcher->result();
    watcher->deleteLater();
    if (m_bookGone)
        return;
    // Whatever the generation, the lower-cased texts are right for their texts.
    for (const Found& f : out.found) {
        Kept& kept = m_kept[f.path];
        kept.text = f.text;
        kept.lowered = f.lowered;
        kept.query = out.query;
        kept.hit = f.hit;
    }
    if (out.generation != m_generation)
        return;
    // The newest search saw every chapter: forget the texts of chapters that
    // are gone (removed, renamed, or of a book no longer open).
    if (m_kept.size() > out.found.size()) {
        QSet<QString> current;
        for (const Found& f : out.found)
            current.insert(f.path);
        m_kept.removeIf([&current](const auto& entry) { return !current.contains(entry.key()); });
    }
    m_shownQuery = out.query;
    m_shown = m_pending;
    QList<SearchHit> hits;
    QList<int> index;
    for (qsizetype i = 0; i < out.found.size(); ++i) {
        if (out.found[i].hit) {
            hits.append(std::move(*out.found[i].hit));
            index.append(int(i));
        }
    }
    m_hits = std::move(hits);
    m_hitIndex = std::move(index);
    Q_EMIT resultsChanged();
}

bool BookSearch::searchActiveOnly(const QString& query)
{
    const auto& state = m_book.state();
    if (m_running || query != m_shownQuery || m_shown.book != state.workspacePath ||
        m_shown.tree != state.tree.constData() || m_shown.cacheRevision != m_book.cacheRevision() ||
        m_shown.activeDoc != state.activeDoc)
        return false;
    ++m_generation;
    if (m_shown.activeIndex < 0)
        return true; // the active document is no chapter: nothing searched changed
    const QString& text = state.content;
    Kept& kept = m_kept[state.activeDoc];
    if (kept.text.constData() != text.constData()) {
        kept.text = text;
        kept.lowered = text.toLower();
        const qsizetype at = kept.lowered.indexOf(query);
        kept.hit.reset();
        if (at >= 0) {
            const FileNode* node = findEntry(state.tree, state.activeDoc);
            kept.hit = SearchHit{state.activeDoc, node ? node->rel : QString(),
                                 searchSnippet(text, at, query.size())};
        }
    }
    kept.query = query;
    // Put the chapter's answer in its place among the shown hits.
    const auto slot = std::lower_bound(m_hitIndex.begin(), m_hitIndex.end(), m_shown.activeIndex);
    const qsizetype i = slot - m_hitIndex.begin();
    const bool listed = slot != m_hitIndex.end() && *slot == m_shown.activeIndex;
    if (kept.hit && listed) {
        if (m_hits[i] == *kept.hit)
            return true;
        m_hits[i] = *kept.hit;
    } else if (kept.hit) {
        m_hits.insert(i, *kept.hit);
        m_hitIndex.insert(i, m_shown.activeIndex);
    } else if (listed) {
        m_hits.removeAt(i);
        m_hitIndex.removeAt(i);
    } else {
        return true;
    }
    Q_EMIT resultsChanged();
    return true;
}
