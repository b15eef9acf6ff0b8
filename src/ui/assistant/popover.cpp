/*
 * Builds a floating, card-painted panel that is parented to the anchor's window and holds a
 * heading, a scroll area around the body layout, and a footer label added on first use. open
 * stores the area and side, shows and sizes the panel with refit, and installs an application-wide
 * event filter. close removes that filter, hides the panel and emits closed. The filter sees every
 * mouse press and closes the panel when a press lands outside both the panel and its anchor,
 * without consuming the press. setRows replaces or reorders the body rows and then refits.
 */
#include "ui/assistant/popover.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/shared/card.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {
// Pixels between the area's edge and the popover, whether it sits above or below.
constexpr int gap = 4;
} // namespace

// The parent is the anchor's top-level window, so the panel can be drawn over any sibling; the
// anchor must be non-null. m_content has no parent until setWidget hands it to the scroll area.
Popover::Popover(const QString& heading, int width, double maxHeightShare, QWidget* anchor)
    : QWidget(anchor->window()), m_anchor(anchor), m_share(maxHeightShare), m_scroll(new QScrollArea(this)),
      m_content(new QWidget), m_body(new QVBoxLayout(m_content))
{
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(4);
    m_title = makeLabel(heading, Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWide),
                        Theme::inkFaint, this);
    m_title->setContentsMargins(10, 0, 10, 0);
    column->addWidget(m_title);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the scroll area's width, and with no horizontal bar, rows are laid out
    // to the fixed width and never scroll sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_content);
    m_body->setContentsMargins(4, 0, 4, 0);
    m_body->setSpacing(1);
    // Stretch 1 gives the scroll area whatever height the title and footer leave, so a capped
    // height shrinks only the body.
    column->addWidget(m_scroll, 1);
    Theme::applyShadow(this, Theme::Shadow::Medium);
    hide();
}

Popover::~Popover()
{
    // Drops the application filter if the panel is destroyed while open; close is not called, so
    // closed is not emitted.
    qApp->removeEventFilter(this);
}

void Popover::setFooter(const QString& text)
{
    // The footer is created once and appended after the scroll area. Later calls only change its
    // text, and nothing here refits an open panel.
    if (!m_footer) {
        m_footer = makeLabel(text, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this);
        m_footer->setWordWrap(true);
        m_footer->setContentsMargins(10, 6, 10, 0);
        layout()->addWidget(m_footer);
    }
    m_footer->setText(text);
}

// The area and side are stored first because refit reads them. Calling open again while open moves
// the existing filter instead of adding a second one.
void Popover::open(QWidget* area, Side side)
{
    m_area = area;
    m_side = side;
    show();
    raise();
    refit();
    qApp->installEventFilter(this);
}

void Popover::close()
{
    // A hidden panel returns at once, so closed is emitted at most once per open.
    if (!isVisible())
        return;
    qApp->removeEventFilter(this);
    hide();
    Q_EMIT closed();
}

void Popover::refit()
{
    if (!m_area || !parentWidget())
        return;
    // The wanted height is the column's margins, the title, one spacing and the body's own size
    // hint (not the scroll area's), plus another spacing and the footer when there is one.
    const QMargins m = layout()->contentsMargins();
    int wanted = m.top() + m.bottom() + m_title->sizeHint().height() + layout()->spacing() +
                 m_body->sizeHint().height();
    if (m_footer)
        wanted += layout()->spacing() + m_footer->sizeHint().height();
    // For example, a 900 px window with share 0.5 caps the height at 450: a wanted height of 40
    // becomes 60, and one of 700 becomes 450 with the body scrolling. A cap below 60 wins over the
    // floor.
    const int cap = int(parentWidget()->height() * m_share);
    const int h = std::min(std::max(wanted, 60), cap);
    const QRect a(m_area->mapTo(parentWidget(), QPoint(0, 0)), m_area->size());
    // Example: an area at (500,100) sized 80×30 under a 300 px panel gives a.right() = 579, so x =
    // 280, and a.bottom() = 129, so y = 134.
    QPoint at = m_side == Side::BelowRightAligned ? QPoint(a.right() + 1 - width(), a.bottom() + 1 + gap)
                                                  : QPoint(a.left(), a.top() - gap - h);
    // The upper bound is kept at 0 or more because std::clamp does not allow hi < lo. A panel
    // wider than the window is pinned at x = 0.
    at.setX(std::clamp(at.x(), 0, std::max(0, parentWidget()->width() - width())));
    // Only the top edge is kept inside the window, so an above-placed panel near the top is pushed
    // down; the bottom is not limited.
    at.setY(std::max(at.y(), 0));
    setGeometry(QRect(at, QSize(width(), h)));
}

bool Popover::eventFilter(QObject*, QEvent* event)
{
    // The isVisible check makes any further delivery of the same press after closing do nothing.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // A null anchor, cleared by QPointer, never covers the press.
        const auto covers = [&global](const QWidget* widget) {
            return widget && widget->isVisible() &&
                   QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(global);
        };
        // Presses on the anchor are left for the anchor's own click to handle.
        if (!covers(this) && !covers(m_anchor))
            close(); // the press goes on to whatever is under it
    }
    return false;
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusMenu);
}

// Gone rows are hidden at once so they vanish before their deferred deletion.
void Popover::setRows(const QList<QWidget*>& rows, const QList<QWidget*>& gone)
{
    for (QWidget* row : gone) {
        m_body->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // When the list matches the last one in pointers and order, the layout is left alone.
    // Otherwise each row is taken out and reinserted at its index from the top. Widgets in neither
    // list stay, after the new rows.
    if (rows != m_rows) {
        for (QWidget* row : rows)
            m_body->removeWidget(row);
        for (qsizetype i = 0; i < rows.size(); ++i)
            m_body->insertWidget(int(i), rows[i]);
        m_rows = rows;
    }
    // Refits even when no row moved, because a row's content may have changed its size hint.
    // Before the first open, refit returns without doing anything.
    refit();
}
