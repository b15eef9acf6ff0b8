/*
 * Shows pipeline log entries as fixed-height rows (time, status dot, stage, text) in a scroll
 * area, with a centred note when there are none. The content column holds the note, the row layout
 * and a trailing stretch, and their stretch factors decide which one takes the spare height.
 * setEntries rebuilds every row whenever the list differs from the last one. rowTexts reads the
 * rows back from the widgets.
 */
#include "ui/bottompanel/logview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/shared/label.h"
#include "ui/shared/statusdot.h"
#include "ui/shared/theme.h"

namespace {

constexpr int timeWidth = 70;
constexpr int stageWidth = 220;
constexpr int dotSize = 6;
constexpr int rowHeight = 20;

QFont bodyFont()
{
    return Theme::monospaceFont(Theme::textCaption);
}

// The fixed widths of time and stage line the columns up across rows; the text label takes the
// rest of the row.
QWidget* makeRow(const PipelineLogEntry& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("logRow"));
    row->setFixedHeight(rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    QLabel* time = makeLabel(entry.time, bodyFont(), Theme::inkFaint, row);
    time->setFixedWidth(timeWidth);
    auto* dot = new StatusDot(dotSize, false, row);
    dot->setStatus(entry.status);
    dot->setObjectName(QStringLiteral("logDot"));
    QLabel* stage = makeLabel(entry.stage, bodyFont(), Theme::inkDim, row);
    stage->setFixedWidth(stageWidth);
    QLabel* text = makeLabel(entry.text, bodyFont(), Theme::inkText, row);
    line->addWidget(time);
    line->addWidget(dot);
    line->addSpacing(10);
    line->addWidget(stage);
    line->addWidget(text, 1);
    return row;
}

} // namespace

QString LogView::emptyText()
{
    return QStringLiteral("暂无执行记录 — 在工作流画布运行管线后显示");
}

LogView::LogView(QWidget* parent) : QScrollArea(parent), m_content(new QWidget)
{
    setObjectName(QStringLiteral("logView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(0);
    m_empty = makeLabel(emptyText(), bodyFont(), Theme::inkFaint, m_content);
    m_empty->setAlignment(Qt::AlignCenter);
    // With stretch 1 the note fills the spare height while the log is empty, and sits centred in
    // it.
    column->addWidget(m_empty, 1);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    // This is column index 2; setEntries switches its stretch factor.
    column->addStretch(0);
    setWidget(m_content);
    // The panel's own background shows through (setWidget turned filling on).
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void LogView::setEntries(const QList<PipelineLogEntry>& entries)
{
    // An equal list rebuilds nothing.
    if (entries == m_entries)
        return;
    // Each run clears the log and a run writes six lines, so rebuilding the rows is cheap.
    m_entries = entries;
    // takeAt returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PipelineLogEntry& entry : m_entries)
        m_rows->addWidget(makeRow(entry, m_content));
    m_empty->setVisible(m_entries.isEmpty());
    // With rows present, the trailing stretch gets factor 1 and keeps the rows at the top. When
    // the log is empty it gets 0, so the note takes the space.
    static_cast<QVBoxLayout*>(m_content->layout())->setStretch(2, m_entries.isEmpty() ? 0 : 1);
}

QStringList LogView::rowTexts() const
{
    QStringList rows;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        // The labels come back in the order makeRow created them: time, stage, text.
        const auto labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        const auto* dot = row->findChild<StatusDot*>();
        rows << QStringList{labels[0]->text(), dot->status(), labels[1]->text(), labels[2]->text()}.join(
            QLatin1Char('|'));
    }
    return rows;
}
