/*
 * Shows the open documents as a horizontally scrolling row of Tab buttons. setTabs() rebuilds the
 * row only when the TabInfo list changes, then scrolls the active tab into view. Each Tab emits
 * the strip's activated, closeRequested and menuRequested signals with its own path. The row's
 * layout always ends with a stretch, which the rebuild leaves in place. Both scroll bars are
 * hidden, and the wheel scrolls sideways.
 */
#include "ui/editor/tabstrip.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {

constexpr int padX = 10;
constexpr int dotSize = 6;
constexpr int gap = 6;
constexpr int closeSize = 14;

QFont tabFont()
{
    return Theme::interfaceFont(Theme::textLabel);
}

} // namespace

// One tab: the name, the unsaved dot, and a close cross while the pointer is over it.
class TabStrip::Tab : public HoverButton
{
public:
    Tab(const TabInfo& info, TabStrip* strip, QWidget* parent)
        : HoverButton(parent), m_info(info), m_strip(strip)
    {
        setObjectName(QStringLiteral("tab"));
        setProperty("path", info.path);
        setToolTip(info.tooltip);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(tabHeight);
        setMouseTracking(true);
        setContextMenuPolicy(Qt::CustomContextMenu);
        const QFontMetrics fm(tabFont());
        // Padding, then the name, room for the dot only on an unsaved active tab, then the close
        // cross; e.g. a 60 px name gives 10+60+6+14+10 = 100, or 112 with the dot.
        setFixedWidth(padX + fm.horizontalAdvance(info.name) +
                      (info.active && info.dirty ? gap + dotSize : 0) + gap + closeSize + padX);
        connect(this, &QWidget::customContextMenuRequested, this,
                [this](QPoint pos) { Q_EMIT m_strip->menuRequested(m_info.path, mapTo(window(), pos)); });
        refresh();
    }

    QRect closeRect() const
    {
        // A 14 px square at the right, padX in from the edge and centred vertically.
        return {width() - padX - closeSize, (height() - closeSize) / 2, closeSize, closeSize};
    }

protected:
    QColor stateColour() const override
    {
        if (m_info.active)
            return Theme::inkActive;
        return underMouse() ? Theme::inkHover : Theme::alpha(Theme::inkHover, 0);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releases of other buttons, or outside the tab, go to the default handling.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
            HoverButton::mouseReleaseEvent(event);
            return;
        }
        // The base release handling is skipped, so the pressed look is cleared here and clicked()
        // is never emitted.
        setDown(false);
        const QString path = m_info.path;
        // A 2 px margin widens the cross's hit area; a click there closes even a missing document,
        // while activation needs `present`.
        if (closeRect().adjusted(-2, -2, 2, 2).contains(event->position().toPoint()))
            Q_EMIT m_strip->closeRequested(path);
        else if (m_info.present)
            Q_EMIT m_strip->activated(path);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Tabs whose document is not present are drawn at half opacity.
        if (!m_info.present)
            p.setOpacity(0.5);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::radiusControl,
                           Theme::radiusControl);
        p.fillPath(box, colour());
        if (m_info.active) {
            p.setPen(QPen(Theme::accent, 1));
            p.drawPath(box);
        }
        const QFontMetrics fm(tabFont());
        p.setFont(tabFont());
        p.setPen(m_info.active ? Theme::inkText : Theme::inkDim);
        const int nameWidth = fm.horizontalAdvance(m_info.name);
        // The text box spans only the measured name plus one pixel; the rest of the tab is left to
        // the dot and the cross.
        p.drawText(QRect(padX, 0, nameWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_info.name);
        if (m_info.active && m_info.dirty) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent);
            p.drawEllipse(QRectF(padX + nameWidth + gap, (height() - dotSize) / 2.0, dotSize, dotSize));
        }
        if (underMouse())
            Icons::paint(p, QRectF(closeRect()), QStringLiteral("cross"), Theme::inkDim);
    }

private:
    TabInfo m_info;
    TabStrip* m_strip;
};

TabStrip::TabStrip(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("tabStrip"));
    setFixedHeight(stripHeight);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row = new QWidget;
    m_layout = new QHBoxLayout(m_row);
    // Equal top and bottom margins centre the tabs vertically in the strip.
    m_layout->setContentsMargins(4, (stripHeight - tabHeight) / 2, 4, (stripHeight - tabHeight) / 2);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    setWidget(m_row);
}

void TabStrip::setTabs(const QList<TabInfo>& tabs)
{
    if (tabs == m_tabs)
        return;
    m_tabs = tabs;
    // count() > 1 leaves the trailing stretch, so the new tabs go in at indices 0 to n−1, ahead of
    // it.
    while (m_layout->count() > 1) {
        // Later: the tab may be the one whose click led here.
        QLayoutItem* item = m_layout->takeAt(0);
        QWidget* old = item->widget();
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_tabs.size(); ++i)
        m_layout->insertWidget(i, new Tab(m_tabs[i], this, m_row));
    // For the active tab the row is sized first, so ensureWidgetVisible sees real geometry, then
    // it is scrolled into view with 8 px of margin.
    for (const TabInfo& t : m_tabs) {
        if (t.active) {
            m_row->adjustSize();
            if (QWidget* w = tabFor(t.path))
                ensureWidgetVisible(w, 8, 0);
        }
    }
}

QWidget* TabStrip::tabFor(const QString& path) const
{
    // Tabs are matched by object name and the path property; rows waiting for deletion had their
    // names cleared and are skipped.
    for (QWidget* w : m_row->findChildren<QWidget*>(QStringLiteral("tab"), Qt::FindDirectChildrenOnly)) {
        if (w->property("path").toString() == path)
            return w;
    }
    return nullptr;
}

void TabStrip::wheelEvent(QWheelEvent* event)
{
    // A plain wheel turn scrolls the row sideways.
    const QPoint delta = event->angleDelta();
    // The horizontal delta wins when present, and the vertical one is used otherwise; either is
    // halved, so a 120-unit notch moves the bar by 60.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}
