#pragma once

#include <QList>
#include <QScrollArea>

#include "pipeline/pipelinestore.h"

class QLabel;
class QVBoxLayout;

// The log tab: the pipeline's run log as a table, oldest first (time, status
// dot, stage, text), or a centred note while the log is empty.
class LogView : public QScrollArea
{
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    void setEntries(const QList<PipelineLogEntry>& entries);
    // The rows as shown, each "time|status|stage|text"; for checks.
    QStringList rowTexts() const;
    static QString emptyText();
    QLabel* emptyNote() const { return m_empty; }

private:
    QList<PipelineLogEntry> m_entries;
    QWidget* m_content;
    QVBoxLayout* m_rows;
    QLabel* m_empty;
};
