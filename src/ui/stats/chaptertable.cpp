/*
 * Backs the statistics view's chapter table. reload() takes a snapshot of the book's file tree,
 * its word counts and the statistics' chapter records, then resets the model. Each row beyond the
 * chapter name is worked out by row() the first time data() asks for it, and is cached by index
 * until the next reload. A record whose stored word count differs from the chapter's count now has
 * its AI words scaled to the current text, and that row is marked as an estimate.
 */
#include "ui/stats/chaptertable.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "ui/shared/numberformat.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/filetree.h"
#include "workspace/paths.h"
#include "workspace/writingstats.h"

namespace {

QString shareText(double share, bool estimate)
{
    // Rounds the fraction to a whole percent, so 0.456 gives "46%", or "≈ 46%" for an estimate.
    return (estimate ? QStringLiteral("≈ ") : QString()) + QString::number(int(std::lround(share * 100))) +
           QLatin1Char('%');
}

} // namespace

ChapterStatsModel::ChapterStatsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ChapterStatsModel::reload(const BookStore& book, const WritingStats& stats)
{
    // The reset wraps the whole swap, so views drop their indexes before the lists and the cached
    // rows change beneath them.
    beginResetModel();
    m_files = &book.files();
    const auto& state = book.state();
    m_tree = state.tree;
    m_words = state.wordsByPath;
    m_records = stats.chapters();
    m_chapters = listChapters(m_tree);
    // Cached rows were worked out from the previous snapshot and are keyed only by index, so they
    // must go or row() would hand back old values.
    m_rows.clear();
    // A record whose count is not the chapter's count now: the chapter was
    // changed by another program since, and its share is an estimate.
    m_estimates = false;
    // Stops at the first differing record; a record whose path has no word count now does not make
    // the view an estimate.
    for (auto it = m_records.cbegin(); it != m_records.cend() && !m_estimates; ++it) {
        const auto words = m_words.constFind(it.key());
        m_estimates = words != m_words.cend() && *words != it->words;
    }
    endResetModel();
}

const ChapterStatsModel::Row& ChapterStatsModel::row(int index) const
{
    if (const auto it = m_rows.constFind(index); it != m_rows.cend())
        return *it;
    // Expects an index in range; data() checks the row against m_chapters before it gets here.
    const QString& path = m_chapters[index]->path;
    Row row;
    row.words = m_words.value(path, 0);
    qint64 edited = 0;
    if (const auto it = m_records.constFind(path); it != m_records.cend()) {
        // Changed since the program last saw it (by another program): the
        // share is scaled to the text as it is now, an estimate.
        row.estimate = it->words != row.words;
        edited = it->edited;
        // For example, a record of 1000 words with 400 by the assistant, and 1500 words now, gives
        // 600 AI words and a share of 0.4. A record of 0 words leaves the AI words unscaled.
        const double ai =
            row.estimate && it->words > 0 ? it->ai * double(row.words) / double(it->words) : it->ai;
        // The clamp keeps the share within 0 to 1, and a chapter with no words now shows 0.
        row.share = row.words > 0 ? std::clamp(ai / double(row.words), 0.0, 1.0) : 0;
    }
    // A chapter the program never saw edited was last changed when its
    // file was; one changed by another program since, at the later time.
    if ((edited == 0 || row.estimate) && m_files)
        edited = std::max(edited, m_files->modifiedTime(path));
    // Read once, on the first row worked out, and reused for every later one.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    row.edited =
        edited > 0 ? QDateTime::fromMSecsSinceEpoch(edited, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                   : QStringLiteral("—");
    // Caches the row under its index so later data() calls for any column of it skip this work.
    return *m_rows.insert(index, std::move(row));
}

int ChapterStatsModel::rowCount(const QModelIndex& parent) const
{
    // Child indexes have no rows, which keeps the model a flat table.
    return parent.isValid() ? 0 : int(m_chapters.size());
}

int ChapterStatsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant ChapterStatsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_chapters.size())
        return {};
    // Every column but the chapter name is right-aligned.
    if (role == Qt::TextAlignmentRole)
        return index.column() != Chapter ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    // The chapter name comes straight from the tree, so a view reading only names never works out
    // a row.
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && index.column() == Chapter)
        return m_chapters[index.row()]->rel;
    const Row& row = this->row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case Words:
            return NumberFormat::grouped(row.words);
        case AiShare:
            return shareText(row.share, row.estimate);
        case Edited:
            return row.edited;
        default:
            return {};
        }
    }
    if (role == ShareRole && index.column() == AiShare)
        return row.share;
    // The tooltip appears only on estimated shares.
    if (role == Qt::ToolTipRole && index.column() == AiShare && row.estimate)
        return QStringLiteral(
            "该章在程序外被修改过，AI 占比为估算 Edited outside Zentora: the AI share is an estimate");
    return {};
}

QVariant ChapterStatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and any other role fall through to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Chapter:
        return QStringLiteral("章节 Chapter");
    case Words:
        return QStringLiteral("字数 Words");
    case AiShare:
        return QStringLiteral("AI 占比 AI share");
    case Edited:
        return QStringLiteral("最近编辑 Last edited");
    default:
        return {};
    }
}
