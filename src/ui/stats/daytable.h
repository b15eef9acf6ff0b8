#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QList>

#include "workspace/writingstats.h"

// The chart's days as a table, newest first: what a screen reader reads for
// the chart, and what the author sees with "表格 Table".
class DayTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setDays(QList<std::pair<QDate, DayStats>> newestFirst);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<std::pair<QDate, DayStats>> m_days;
};
