/*
 * Scrolls one content child vertically by moving it up by the scroll bar's value, with no viewport
 * in between. place does all the sizing. It runs on every resize of the page and whenever the
 * content's layout posts a layout request, which the event filter on the content catches. The
 * bar's valueChanged moves the content, so keys, the wheel and ensureVisible all scroll simply by
 * changing the bar's value. Focus moves made with Tab are followed by ensureVisible.
 */
#include "ui/shared/scrollpage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int lineStep = 40; // pixels per arrow key, as a wheel notch scrolls three lines of text

} // namespace

ScrollPage::ScrollPage(QWidget* parent)
    : QWidget(parent), m_content(new QWidget(this)), m_bar(new QScrollBar(Qt::Vertical, this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_bar->setSingleStep(lineStep);
    m_bar->hide();
    // The content sits at y = -value, so a value of 120 shows content row 120 at the page's top.
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) { m_content->move(0, -value); });
    // The content's layout asks for a new size when what it holds changes.
    m_content->installEventFilter(this);
}

void ScrollPage::place()
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_bar);
    const int needed = m_content->minimumSizeHint().height();
    // The bar takes width only when the content's minimum height exceeds the page's. Example: a
    // page 400 high with content needing 650 shows the bar, makes the content 650 tall and
    // narrower by the bar's extent, and gives a range of 0..250.
    const bool scrolls = needed > height();
    const int width = std::max(0, this->width() - (scrolls ? extent : 0));
    const int height = std::max(this->height(), needed);
    // The bar is positioned even while hidden, so it is already in place when it appears.
    m_bar->setGeometry(this->width() - extent, 0, extent, this->height());
    // When nothing scrolls the range is 0..0, which pulls the value back to 0 and returns the
    // content to the top.
    m_bar->setRange(0, height - this->height());
    // One page step is one visible height, and never less than an arrow step.
    m_bar->setPageStep(std::max(lineStep, this->height()));
    m_bar->setVisible(scrolls);
    m_content->setGeometry(0, -m_bar->value(), width, height);
}

void ScrollPage::ensureVisible(const QWidget* child)
{
    if (!child || !m_content->isAncestorOf(child))
        return;
    const QRect box(child->mapTo(m_content, QPoint(0, 0)), child->size());
    const int top = m_bar->value();
    // A child above the view is scrolled so its top meets the page top. A child below is scrolled
    // just far enough for its bottom to reach the page bottom, but never past its top, so a child
    // taller than the page shows its top. Example: height 400, value 0, box 380..459 gives
    // min(380, 60) = 60.
    if (box.top() < top)
        m_bar->setValue(box.top());
    else if (box.bottom() >= top + height())
        m_bar->setValue(std::min(box.top(), box.bottom() + 1 - height()));
}

bool ScrollPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

bool ScrollPage::focusNextPrevChild(bool next)
{
    // Only when Qt actually moved focus is the new focus widget scrolled to; ensureVisible ignores
    // widgets outside the content.
    if (!QWidget::focusNextPrevChild(next))
        return false;
    ensureVisible(QApplication::focusWidget());
    return true;
}

void ScrollPage::keyPressEvent(QKeyEvent* event)
{
    // Keys a child leaves unused scroll the page.
    switch (event->key()) {
    case Qt::Key_PageUp:
        m_bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        m_bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Up:
        m_bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        m_bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Home:
        m_bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        m_bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        // Any other key goes to the base class, which passes it on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void ScrollPage::resizeEvent(QResizeEvent*)
{
    place();
}

// A wheel event sent to a hidden bar would do nothing, so when the page cannot scroll the event is
// ignored and travels on to the parent.
void ScrollPage::wheelEvent(QWheelEvent* event)
{
    // A wheel turned over a child that does not scroll reaches the page.
    if (m_bar->isVisible())
        QApplication::sendEvent(m_bar, event);
    else
        event->ignore();
}
