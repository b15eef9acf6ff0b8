/*
 * A flat table over a list of days kept in the order given, newest first. setDays() resets the
 * model around the swap. data() formats each day's date, the author's words, the AI's words, the
 * total and the minutes, one column each.
 */
#include "ui/stats/daytable.h"

#include "ui/shared/numberformat.h"

void DayTableModel::setDays(QList<std::pair<QDate, DayStats>> newestFirst)
{
    beginResetModel();
    m_days = std::move(newestFirst);
    endResetModel();
}

int DayTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_days.size());
}

int DayTableModel::columnCount(const QModelIndex& parent) const
{
    // The five columns match the five header names below.
    return parent.isValid() ? 0 : 5;
}

QVariant DayTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_days.size())
        return {};
    // The date column keeps the default alignment, and the number columns are right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Screen readers get the same text as the display, and every other role is empty.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const auto& [date, day] = m_days[index.row()];
    switch (index.column()) {
    case 0:
        return date.toString(Qt::ISODate);
    case 1:
        return NumberFormat::grouped(day.author);
    case 2:
        return NumberFormat::grouped(day.ai);
    case 3:
        // The total is whatever DayStats::words() reports for the day.
        return NumberFormat::grouped(day.words());
    case 4:
        return QString::number(day.minutes);
    default:
        return {};
    }
}

QVariant DayTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QString names[] = {QStringLiteral("日期 Date"), QStringLiteral("作者 Author"),
                                    QStringLiteral("AI"), QStringLiteral("合计 Total"),
                                    QStringLiteral("分钟 Minutes")};
    // Out-of-range sections give an empty variant.
    return section >= 0 && section < 5 ? names[section] : QVariant();
}
