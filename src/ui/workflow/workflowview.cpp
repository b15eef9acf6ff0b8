/*
 * Builds the workflow panel as three rows. The first is a fixed bar with Run and Abort, the second
 * a scrollable row of StageNode cards joined by arrow labels, and the third a stacked area that
 * switches between a hint and the review and diff columns. All state lives in the PipelineStore.
 * Button and node clicks only call into the store, and the store's changed signal drives refresh,
 * which copies the running flag, the stages, the selection and the comments back onto the widgets.
 * Nodes are created once, from the stages present at construction, and refresh updates them by
 * index.
 */
#include "ui/workflow/workflowview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "pipeline/pipelinestore.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"
#include "ui/workflow/outlinebutton.h"
#include "ui/workflow/reviewlist.h"
#include "ui/workflow/stagenode.h"

namespace {

constexpr int barHeight = 40;
constexpr int detailMaxWidth = 1100;
constexpr int columnGap = 20;
// This height keeps the diff card tall enough for its message when the detail area is short.
constexpr int diffMinHeight = 160;

QFont headingFont()
{
    return Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWidest);
}

// The revision diff panel's body: a raised card around its one text.
class DiffBody : public QWidget
{
public:
    explicit DiffBody(QWidget* parent) : QWidget(parent) { setMinimumHeight(diffMinHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder);
    }
};

// Wraps content in a frameless, resizable scroll area. The content follows the viewport's size and
// scrolls only once the viewport is smaller than the content's minimum.
QScrollArea* scrollArea(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    // The view's own background shows through (setWidget turned filling on).
    content->setAutoFillBackground(false);
    // The viewport stops filling too; otherwise it would paint over the view's background.
    area->viewport()->setAutoFillBackground(false);
    return area;
}

} // namespace

WorkflowView::WorkflowView(PipelineStore& pipeline, QWidget* parent)
    : Panel(Fill::InkBg, Edge::None, parent), m_pipeline(pipeline)
{
    setObjectName(QStringLiteral("workflowView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());
    column->addWidget(buildStageRow());
    // Only the detail row has a stretch factor, so it alone takes extra height. The bar is fixed
    // and the stage row's height is fixed in buildStageRow.
    column->addWidget(buildDetail(), 1);
    // refresh runs once here and again on every store change, so the widgets match the store from
    // the start.
    connect(&m_pipeline, &PipelineStore::changed, this, &WorkflowView::refresh);
    refresh();
}

QWidget* WorkflowView::buildBar()
{
    auto* bar = new Panel(Fill::InkPanel, Edge::Bottom, this);
    bar->setObjectName(QStringLiteral("workflowBar"));
    bar->setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(makeLabel(QStringLiteral("管线阶段交互 PIPELINE STAGE INTERACTION"), headingFont(),
                             Theme::inkDim, bar));
    row->addStretch(1);
    m_run = new QPushButton(QStringLiteral("运行管线 Run Pipeline"), bar);
    m_run->setObjectName(QStringLiteral("runPipeline"));
    m_run->setProperty("variant", QStringLiteral("primary"));
    m_run->setIcon(Icons::icon(QStringLiteral("play"), 12, Theme::white, Theme::alpha(Theme::white, 0.4)));
    m_run->setFont(Theme::interfaceFont(Theme::textCaption, 500));
    m_run->setCursor(Qt::PointingHandCursor);
    // The buttons only forward to the store. Their enabled state is set in refresh from the
    // store's running flag.
    connect(m_run, &QPushButton::clicked, this, [this] { m_pipeline.runPipeline(); });
    m_abort = new OutlineButton(QStringLiteral("中止 Abort"), QStringLiteral("stop"), bar);
    m_abort->setObjectName(QStringLiteral("abortPipeline"));
    connect(m_abort, &OutlineButton::clicked, this, [this] { m_pipeline.abortPipeline(); });
    row->addWidget(m_run);
    row->addWidget(m_abort);
    return bar;
}

QWidget* WorkflowView::buildStageRow()
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(8);
    // Stretches on both ends centre the chain when it is narrower than the view.
    row->addStretch(1);
    // The node list is built from the stages at this moment. Later refreshes update these nodes
    // but never add or remove any.
    const auto& stages = m_pipeline.state().stages;
    for (qsizetype i = 0; i < stages.size(); ++i) {
        // Arrows go only between neighbours, so n stages get n - 1 arrows.
        if (i > 0)
            row->addWidget(makeLabel(QStringLiteral("──▸"), Theme::interfaceFont(Theme::textLabel),
                                     Theme::inkFaint, content));
        auto* node = new StageNode(stages[i], content);
        // The id is read when the click happens, not when the node is built, so the handler stays
        // correct after setStage gives the node new data.
        connect(node, &StageNode::clicked, this, [this, node] {
            const QString id = node->stage().id;
            // Clicking the selected node clears the selection.
            m_pipeline.selectStage(m_pipeline.state().selectedStage == id ? QString() : id);
        });
        row->addWidget(node);
        m_nodes.append(node);
    }
    row->addStretch(1);
    QScrollArea* area = scrollArea(content, this);
    area->setObjectName(QStringLiteral("stageRow"));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as the nodes, and room for a scroll bar when the row is wider than the view.
    area->setFixedHeight(content->sizeHint().height() + Theme::scrollBarWidth);
    return area;
}

QWidget* WorkflowView::buildDetail()
{
    // The stack holds two pages, added at the end: the hint, then the scrollable detail.
    m_details = new QStackedWidget(this);
    m_hint =
        makeLabel(QStringLiteral("点击上方管线节点查看阶段详情 — Select a stage node above to view details"),
                  Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, m_details);
    m_hint->setObjectName(QStringLiteral("stageHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);

    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(20, 4, 20, 20);
    centre->setSpacing(0);
    auto* columns = new QWidget(content);
    columns->setObjectName(QStringLiteral("stageDetail"));
    columns->setMaximumWidth(detailMaxWidth);
    auto* pair = new QHBoxLayout(columns);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(columnGap);
    m_review = new ReviewList(m_pipeline, columns);

    auto* diff = new QWidget(columns);
    diff->setObjectName(QStringLiteral("diffPanel"));
    auto* diffColumn = new QVBoxLayout(diff);
    diffColumn->setContentsMargins(0, 0, 0, 0);
    diffColumn->setSpacing(10);
    diffColumn->addWidget(
        makeLabel(QStringLiteral("DIFF COMPARE VIEW — 修订对比"), headingFont(), Theme::inkDim, diff));
    auto* body = new DiffBody(diff);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    m_diff = makeLabel(QStringLiteral("暂无修订对比 — 采纳 AI 审校意见后在此显示原文与修订稿的差异"),
                       Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, body);
    m_diff->setObjectName(QStringLiteral("diffText"));
    m_diff->setAlignment(Qt::AlignCenter);
    m_diff->setWordWrap(true);
    bodyLayout->addWidget(m_diff);
    diffColumn->addWidget(body);
    diffColumn->addStretch(1);

    // Two equal columns: their widths follow the stretch alone; the pair's
    // minimum width (set in refresh) keeps the cards' buttons whole.
    m_review->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    diff->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pair->addWidget(m_review, 1);
    pair->addWidget(diff, 1);
    m_columns = columns;
    // Centred: the columns take the width up to their limit, the rest is split either side.
    centre->addStretch(1);
    // With weights 1 : 1000 : 1, the columns get about 1000/1002 of the spare width until
    // detailMaxWidth caps them.
    centre->addWidget(columns, 1000);
    centre->addStretch(1);
    // Because the pair's minimum width is set in refresh, a view narrower than that minimum
    // scrolls horizontally instead of squeezing the columns.
    m_stageDetail = scrollArea(content, m_details);

    m_details->addWidget(m_hint);
    m_details->addWidget(m_stageDetail);
    return m_details;
}

StageNode* WorkflowView::node(const QString& id) const
{
    // This is a linear search by stage id. It returns nullptr when no node has that id and the
    // first match when several do.
    for (StageNode* n : m_nodes) {
        if (n->stage().id == id)
            return n;
    }
    return nullptr;
}

QWidget* WorkflowView::detail() const
{
    return m_details->currentWidget();
}

void WorkflowView::refresh()
{
    const PipelineStore::State& s = m_pipeline.state();
    // Run and Abort are enabled in opposite states, so only one of them can be clicked at a time.
    m_run->setEnabled(!s.running);
    m_abort->setEnabled(s.running);
    // The loop is bounded by both sizes. Stages beyond the nodes built at construction get no
    // node, and surplus nodes keep their old stage.
    for (qsizetype i = 0; i < m_nodes.size() && i < s.stages.size(); ++i) {
        m_nodes[i]->setStage(s.stages[i]);
        m_nodes[i]->setSelected(s.stages[i].id == s.selectedStage);
    }
    // An empty selection shows the hint. Any non-empty selected id shows the detail page, even one
    // that no node carries.
    m_details->setCurrentWidget(s.selectedStage.isEmpty() ? static_cast<QWidget*>(m_hint) : m_stageDetail);
    m_review->setComments(s.comments);
    // Both columns ignore their size hints and have equal stretch, so each gets half the width.
    // Doubling the review list's minimum plus the gap keeps both halves wide enough. For example,
    // a minimum of 300 gives 2 × 300 + 20 = 620.
    m_columns->setMinimumWidth(2 * m_review->minimumSizeHint().width() + columnGap);
}
