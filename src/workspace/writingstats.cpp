/*
 * Records a book's writing statistics in memory and keeps them as JSON in the book's own folder.
 * The record calls and setProposalCredit update per-day tallies and per-chapter word counts and
 * assistant shares. Days are keyed by local date through a cached day boundary. Each update then
 * calls touch, which emits changed and arms a single-shot timer that writes once 500 ms pass
 * without a change. loadBook must come first, because with no book the mutators return early;
 * switching books or destruction flushes a pending write, and read restores the figures and sets
 * aside an unparsable file.
 */
#include "writingstats.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "fileops.h"
#include "paths.h"

namespace {

using Json = nlohmann::ordered_json;

// Written with the project record's delay.
constexpr int writeDelayMs = 500;
// Relative to the book folder; statsFile joins it onto m_book.
const QString statsRel = QStringLiteral(".zentora/stats.json");

// Converts between std::string, which the JSON library stores, and QString as UTF-8; sizes are
// passed explicitly so embedded NUL bytes are kept.
QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toStd(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// Reads a numeric field as an integer, giving 0 when the key is missing, is not a number, or is
// NaN or infinite. Finite values are clamped to ±9e15 before the cast, so a stored 1e20 becomes
// 9e15 instead of overflowing qint64. Fractions are truncated toward zero, so 3.9 gives 3.
qint64 whole(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    const double d = it->get<double>();
    return std::isfinite(d) ? qint64(std::clamp(d, -9.0e15, 9.0e15)) : 0;
}

// Makes the same checks as whole but keeps the fraction, which the chapter's assistant share
// needs.
double real(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    const double d = it->get<double>();
    return std::isfinite(d) ? d : 0;
}

// Non-string values yield an empty QString.
QString text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

QString dayKey(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// True for the folder itself or a path inside it. The '/' check stops a sibling that shares the
// prefix from matching: "/b/ch" is below "/b", but "/b/ch2" is not below "/b/ch".
bool isAtOrBelow(const QString& path, const QString& folder)
{
    return path == folder ||
           (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

qint64 nowMsOf(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}

} // namespace

// The default clock reads the real time in UTC; tests swap it through setClock.
WritingStats::WritingStats(const FileOps& files, QObject* parent)
    : QObject(parent), m_files(files), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(writeDelayMs);
    // Example: a change at 0 ms starts the timer, and another at 400 ms only restarts
    // m_sinceChange. At the 500 ms timeout quiet is 100, so the timer reruns for 400 ms and writes
    // at 900 ms if nothing else changed.
    connect(&m_writeTimer, &QTimer::timeout, this, [this] {
        // Restarting a timer on every keystroke costs more than the figures
        // themselves: the timer runs from the first change, and waits on when
        // the last one is younger than the delay.
        const qint64 quiet = m_sinceChange.elapsed();
        if (quiet < writeDelayMs)
            m_writeTimer.start(int(writeDelayMs - quiet));
        else
            write();
    });
}

// Writes any pending change so the last edits are not lost when the object goes away.
WritingStats::~WritingStats()
{
    flushNow();
}

void WritingStats::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Invalidates the cached day bounds, which came from the old clock's times and could map new
    // times to a stale date.
    m_cachedDay = QDate();
}

QDate WritingStats::today() const
{
    return m_clock().toLocalTime().date();
}

// Converts an epoch-ms time to its local date. The cache holds [m_dayStart, m_dayEnd), the local
// midnights around the cached date, so keystrokes within one day skip the date conversion.
QDate WritingStats::dayOf(qint64 ms)
{
    if (!m_cachedDay.isValid() || ms < m_dayStart || ms >= m_dayEnd) {
        // Local midnights, found afresh only when a keystroke falls outside the cached day.
        m_cachedDay = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
        m_dayStart = QDateTime(m_cachedDay, QTime(0, 0)).toMSecsSinceEpoch();
        m_dayEnd = QDateTime(m_cachedDay.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    }
    return m_cachedDay;
}

// Counts a minute as active at most once. minute is whole minutes since 1970, so 120000 ms and
// 150000 ms both fall in minute 2 and add one between them. m_lastMinute is shared by all days and
// persisted, so reopening the book within the same minute does not count it again.
void WritingStats::markActive(qint64 ms, DayStats& day)
{
    const qint64 minute = ms / 60000;
    if (minute != m_lastMinute) {
        m_lastMinute = minute;
        ++day.minutes;
    }
}

// m_sinceChange restarts on every change, but the timer starts only when idle; the timeout handler
// compares the two to push the write back.
void WritingStats::touch()
{
    m_sinceChange.start();
    if (!m_writeTimer.isActive())
        m_writeTimer.start(writeDelayMs);
    Q_EMIT changed();
}

// Credits typing to today's author tally and updates the chapter's word count and assistant share.
// m_ownFolder ends in '/', so only files inside that folder are skipped.
void WritingStats::recordTyping(const QString& path, qsizetype removed, qsizetype added, qsizetype wordsAfter)
{
    // The program's own files (the project rules) are not the book's writing.
    if (m_book.isEmpty() || path.startsWith(m_ownFolder))
        return;
    const qint64 ms = nowMsOf(m_clock());
    DayStats& day = m_days[dayOf(ms)];
    // The count is net, so an edit that deletes more than it adds lowers the day's author figure,
    // possibly below zero.
    day.author += qint64(added) - qint64(removed);
    markActive(ms, day);
    // operator[] creates a zeroed entry for a chapter seen for the first time.
    ChapterStats& chapter = m_chapters[path];
    // Deleted words are taken from the author's and the assistant's parts alike.
    if (removed > 0 && chapter.words > 0)
        chapter.ai *= std::max(0.0, 1.0 - double(removed) / double(chapter.words));
    // Example: a 1000-word chapter with ai 400 and 100 words removed has ai scaled by 0.9 to 360
    // above; the count then becomes wordsAfter.
    chapter.words = wordsAfter;
    // Keeps the share no larger than the text: ai 360 against a chapter now at 300 words becomes
    // 300.
    chapter.ai = std::min(chapter.ai, double(wordsAfter));
    chapter.edited = ms;
    touch();
}

// Handles a write the author did not type, so no day is credited and no active minute is marked.
// When the chapter shrinks, the assistant share shrinks in proportion: 1000 words with ai 400
// going to 500 words leaves ai at 200. Growth leaves ai unchanged.
void WritingStats::recordRewrite(const QString& path, qsizetype words)
{
    if (m_book.isEmpty())
        return;
    ChapterStats& chapter = m_chapters[path];
    if (words < chapter.words && chapter.words > 0)
        chapter.ai *= double(words) / double(chapter.words);
    chapter.words = words;
    chapter.edited = nowMsOf(m_clock());
    touch();
}

// Replaces what proposal id contributed with credit. An unknown id with an empty credit, or a
// credit whose delta, added and removed equal the stored ones, returns without touching anything.
// Otherwise the old contribution is undone on its original day and chapter, and a non-empty new
// one is applied to today and stored. Calling again with an empty credit therefore removes the
// proposal entirely.
void WritingStats::setProposalCredit(const QString& id, const QString& path, const AiCredit& credit,
                                     qsizetype chapterWords)
{
    if (m_book.isEmpty())
        return;
    const auto previous = m_proposals.constFind(id);
    const bool had = previous != m_proposals.cend();
    if (!had && credit.isEmpty())
        return;
    if (had && previous->credit.delta == credit.delta && previous->credit.added == credit.added &&
        previous->credit.removed == credit.removed)
        return;
    const qint64 ms = nowMsOf(m_clock());
    ChapterStats& chapter = m_chapters[path];
    if (had) {
        // Taken back from the day it was counted on: those words never stayed.
        m_days[previous->day].ai -= previous->credit.delta;
        // Clamped at zero because edits since the credit may have scaled the share down below what
        // was added.
        chapter.ai = std::max(0.0, chapter.ai - double(previous->credit.added));
        m_proposals.erase(previous);
    }
    if (!credit.isEmpty()) {
        const QDate today = dayOf(ms);
        DayStats& day = m_days[today];
        day.ai += credit.delta;
        markActive(ms, day);
        // The replaced words leave both parts alike; the kept ones are the assistant's.
        const qint64 before = std::max<qint64>(credit.wordsBefore, 1);
        // Example: wordsBefore 200, removed 50, added 80 and ai 100 give 100 × 0.75 = 75, then 155
        // after the addition.
        chapter.ai *= std::max(0.0, 1.0 - double(credit.removed) / double(before));
        chapter.ai += double(credit.added);
        // Recorded against today, so a later change to this proposal is taken back from this day
        // even if it comes after midnight.
        m_proposals.insert(id, {today, path, credit});
    }
    // Applied even when the credit was emptied, so the chapter count follows the text after a
    // revert.
    chapter.words = chapterWords;
    chapter.ai = std::min(chapter.ai, double(chapterWords));
    chapter.edited = ms;
    touch();
}

// Re-keys chapter figures and proposal paths by swapping the prefix from for to. For example,
// moving "/b/a" to "/b/trash/a" turns "/b/a/1.md" into "/b/trash/a/1.md". It writes and signals
// only when something matched.
void WritingStats::entryMoved(const QString& from, const QString& to)
{
    if (m_book.isEmpty())
        return;
    bool moved = false;
    QHash<QString, ChapterStats> carried;
    // Moved entries are collected in carried and inserted after the loop, since inserting into
    // m_chapters while iterating it would disturb the iteration; erase returns the next iterator.
    for (auto it = m_chapters.begin(); it != m_chapters.end();) {
        if (isAtOrBelow(it.key(), from)) {
            carried.insert(to + it.key().mid(from.size()), it.value());
            it = m_chapters.erase(it);
            moved = true;
        } else {
            ++it;
        }
    }
    // Any chapter already stored under a destination key is overwritten.
    m_chapters.insert(carried);
    for (ProposalCredit& p : m_proposals) {
        if (isAtOrBelow(p.path, from)) {
            p.path = to + p.path.mid(from.size());
            moved = true;
        }
    }
    if (moved)
        touch();
}

// Negative targets are stored as 0, which means no target; an unchanged value returns without a
// write.
void WritingStats::setDailyTarget(qint64 words)
{
    words = std::max<qint64>(0, words);
    if (m_book.isEmpty() || words == m_dailyTarget)
        return;
    m_dailyTarget = words;
    touch();
}

std::optional<ChapterStats> WritingStats::chapter(const QString& path) const
{
    const auto it = m_chapters.constFind(path);
    if (it == m_chapters.cend())
        return std::nullopt;
    return *it;
}

// Resets only the in-memory figures; m_book, the cached day and the file are left alone.
// lastMinute goes back to -1 so the next active minute counts.
void WritingStats::clear()
{
    m_days.clear();
    m_chapters.clear();
    m_proposals.clear();
    m_dailyTarget = 0;
    m_lastMinute = -1;
}

QString WritingStats::statsFile() const
{
    return joinPath(m_book, statsRel);
}

// Pending figures are flushed first because write uses m_book and the current maps, which are
// about to be replaced. The own-folder prefix keeps a trailing '/' for recordTyping's startsWith
// test. changed is emitted in every case, including an empty folder.
void WritingStats::loadBook(const QString& folder)
{
    flushNow();
    clear();
    m_book = folder.isEmpty() ? QString() : normalizePath(folder);
    m_ownFolder = m_book.isEmpty() ? QString() : joinPath(m_book, QStringLiteral(".zentora/"));
    if (!m_book.isEmpty())
        read();
    Q_EMIT changed();
}

// A missing or blank file leaves the freshly cleared figures, so the book starts at zero.
void WritingStats::read()
{
    const auto stored = m_files.readText(statsFile());
    if (!stored || stored->trimmed().isEmpty())
        return;
    const QByteArray utf8 = stored->toUtf8();
    // With exceptions turned off, malformed input yields a discarded value instead of throwing.
    const Json doc = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        // Set aside, never overwritten in place: the author may want it back.
        const QString backup =
            joinPath(m_book, QStringLiteral(".zentora/stats.corrupt-%1.json").arg(nowMsOf(m_clock())));
        // The backup name carries the clock time in ms, so repeated corruptions do not overwrite
        // earlier backups. Either way the figures stay empty and the next write replaces the stats
        // file.
        if (m_files.renamePath(statsFile(), backup).ok())
            qWarning().noquote() << "[writingStats] stats.json 损坏，已备份后重新开始统计";
        else
            qWarning().noquote() << "[writingStats] 备份损坏的 stats.json 失败";
        return;
    }
    // A field that is missing or has the wrong type falls back to zero rather than rejecting the
    // file.
    m_dailyTarget = std::max<qint64>(0, whole(doc, "dailyTarget"));
    // A missing lastMinute means no minute has been counted yet; whole alone would give 0, which
    // is the first minute of 1970.
    m_lastMinute = doc.contains("lastMinute") ? whole(doc, "lastMinute") : -1;
    if (auto it = doc.find("days"); it != doc.end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) {
            const QDate date = QDate::fromString(fromStd(key), Qt::ISODate);
            if (!date.isValid() || !value.is_object())
                continue;
            // Entries whose key is not an ISO date, or whose value is not an object, are skipped.
            m_days.insert(date, {whole(value, "author"), whole(value, "ai"), int(whole(value, "minutes"))});
        }
    }
    if (auto it = doc.find("chapters"); it != doc.end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) {
            if (!value.is_object())
                continue;
            // Chapter keys are stored relative to the book and made absolute here, matching the
            // absolute paths the record calls use; a negative ai is raised to 0.
            m_chapters.insert(
                joinPath(m_book, fromStd(key)),
                {whole(value, "words"), std::max(0.0, real(value, "ai")), whole(value, "edited")});
        }
    }
    if (auto it = doc.find("proposals"); it != doc.end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) {
            if (!value.is_object())
                continue;
            const QDate date = QDate::fromString(text(value, "day"), Qt::ISODate);
            if (!date.isValid())
                continue;
            AiCredit credit{whole(value, "delta"), whole(value, "added"), whole(value, "removed"),
                            whole(value, "wordsBefore")};
            // Proposals without a valid day are dropped, since taking their credit back needs the
            // day it was counted on.
            m_proposals.insert(fromStd(key), {date, joinPath(m_book, text(value, "path")), credit});
        }
    }
}

// Writes only while the timer runs, that is, while a change is pending; otherwise it does nothing.
void WritingStats::flushNow()
{
    if (m_writeTimer.isActive()) {
        m_writeTimer.stop();
        write();
    }
}

// Serialises all figures to the stats file, replacing its whole content.
void WritingStats::write()
{
    if (m_book.isEmpty())
        return;
    // The record alone would bring back, empty, a book folder that was moved or deleted.
    if (!m_files.pathExists(m_book))
        return;
    Json doc = Json::object();
    doc["dailyTarget"] = m_dailyTarget;
    doc["lastMinute"] = m_lastMinute;
    Json days = Json::object();
    // QMap iterates in date order, so days come out sorted.
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it)
        days[toStd(dayKey(it.key()))] = {{"author", it->author}, {"ai", it->ai}, {"minutes", it->minutes}};
    doc["days"] = std::move(days);
    // Sorted, so the file reads the same for the same figures.
    QStringList paths = m_chapters.keys();
    std::sort(paths.begin(), paths.end());
    Json chapters = Json::object();
    for (const QString& path : std::as_const(paths)) {
        const ChapterStats& c = m_chapters[path];
        // Paths are written relative to the book, and ai is rounded to two decimals, so 12.3456
        // becomes 12.35.
        chapters[toStd(relPath(path, m_book))] = {
            {"words", c.words}, {"ai", std::round(c.ai * 100) / 100}, {"edited", c.edited}};
    }
    doc["chapters"] = std::move(chapters);
    QStringList ids = m_proposals.keys();
    std::sort(ids.begin(), ids.end());
    Json proposals = Json::object();
    for (const QString& id : std::as_const(ids)) {
        const ProposalCredit& p = m_proposals[id];
        proposals[toStd(id)] = {{"day", toStd(dayKey(p.day))}, {"path", toStd(relPath(p.path, m_book))},
                                {"delta", p.credit.delta},     {"added", p.credit.added},
                                {"removed", p.credit.removed}, {"wordsBefore", p.credit.wordsBefore}};
    }
    doc["proposals"] = std::move(proposals);
    // Uses two-space indentation and replaces invalid UTF-8 in any string instead of letting dump
    // throw.
    const QString out = fromStd(doc.dump(2, ' ', false, Json::error_handler_t::replace));
    // A failed write is only logged; the figures stay in memory and the next change tries again.
    if (Status written = m_files.writeText(statsFile(), out); !written)
        qWarning().noquote() << "[writingStats] persist stats failed" << written.error();
}
