/*
 * Draws one pipeline stage as a clickable card: a StatusDot child at the top left, the stage name
 * painted beside it and the status line painted under both. sizeHint, resizeEvent and paintEvent
 * all work from the same padding constants and fonts, so what is measured is what gets drawn.
 * setStage passes the status to the dot and asks for a new layout, and setSelected changes both
 * the background, through stateColour, and the border colour used in paintEvent.
 */
#include "ui/workflow/stagenode.h"

#include <QPainter>

#include "ui/shared/card.h"
#include "ui/shared/statusdot.h"
#include "ui/shared/theme.h"

namespace {

// These constants are shared by sizeHint, resizeEvent and paintEvent, so a change to one moves the
// measurement and the drawing together.
constexpr int padX = 12;
constexpr int padY = 10;
constexpr int dotSize = 8;
constexpr int dotGap = 8;
constexpr int lineGap = 4;

QFont nameFont()
{
    return Theme::interfaceFont(Theme::textLabel, 600);
}

QFont statusFont()
{
    return Theme::interfaceFont(Theme::textSm);
}

} // namespace

QString StageNode::statusLabel(const QString& status)
{
    // Any status other than done, running or failed, an empty one included, is shown as pending.
    if (status == QLatin1String("done"))
        return QStringLiteral("完成 Done");
    if (status == QLatin1String("running"))
        return QStringLiteral("运行中 Running");
    if (status == QLatin1String("failed"))
        return QStringLiteral("失败 Failed");
    return QStringLiteral("等待 Pending");
}

StageNode::StageNode(const PipelineStage& stage, QWidget* parent)
    : HoverButton(parent), m_dot(new StatusDot(dotSize, true, this))
{
    setObjectName(stage.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // setStage gives the dot its status and updates the geometry before the first refresh.
    setStage(stage);
    refresh();
}

void StageNode::setStage(const PipelineStage& stage)
{
    // An equal stage returns early, so the view's repeated refreshes cause no relayout or repaint.
    if (stage == m_stage)
        return;
    m_stage = stage;
    m_dot->setStatus(stage.status);
    // The name and the status line decide sizeHint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void StageNode::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
}

QString StageNode::statusLine() const
{
    QString line = statusLabel(m_stage.status);
    if (!m_stage.duration.isEmpty())
        line += QStringLiteral(" · ") + m_stage.duration;
    return line;
}

QSize StageNode::sizeHint() const
{
    const int first = dotSize + dotGap + QFontMetrics(nameFont()).horizontalAdvance(m_stage.name);
    const int second = QFontMetrics(statusFont()).horizontalAdvance(statusLine());
    const int h =
        padY * 2 + QFontMetrics(nameFont()).height() + lineGap + QFontMetrics(statusFont()).height();
    // A few px of slack, so rounding never elides the name.
    return {std::max(minWidth, padX * 2 + std::max(first, second) + 4), h};
}

QColor StageNode::stateColour() const
{
    if (m_selected)
        return Theme::accentSoft;
    // Selection takes priority over hover, which comes from the base class's isHot.
    return isHot() ? Theme::inkHover : Theme::inkRaised;
}

void StageNode::resizeEvent(QResizeEvent* event)
{
    HoverButton::resizeEvent(event);
    const int nameHeight = QFontMetrics(nameFont()).height();
    // (nameHeight - dotSize) / 2 centres the dot on the name line. For a name height of 18 that
    // gives y = 10 + 5 = 15.
    m_dot->move(padX, padY + (nameHeight - dotSize) / 2);
}

void StageNode::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()), colour(), m_selected ? Theme::accent : Theme::inkBorder);
    const QFontMetrics nameMetrics(nameFont());
    const int x = padX + dotSize + dotGap;
    p.setFont(nameFont());
    p.setPen(Theme::inkText);
    // The name is elided to the width left after the dot and both paddings, so a node narrower
    // than its hint keeps its name inside the card.
    p.drawText(QRect(x, padY, width() - x - padX, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(m_stage.name, Qt::ElideRight, width() - x - padX));
    p.setFont(statusFont());
    p.setPen(Theme::inkDim);
    // The status line starts under the dot, at padX, and spans the full inner width.
    const int y = padY + nameMetrics.height() + lineGap;
    p.drawText(QRect(padX, y, width() - 2 * padX, QFontMetrics(statusFont()).height()),
               Qt::AlignLeft | Qt::AlignVCenter, statusLine());
}
