/*
 * Builds a dimmed overlay that covers the host's top-level window and centres one painted card in
 * it. The card holds a title row (icon, title, close button) above a content layout that
 * subclasses fill. The overlay watches the window through an event filter and recomputes both its
 * own geometry and the card's on every resize. Clicks on the backdrop, Escape and the close button
 * all end in close(), which deletes the overlay.
 */
#include "historyoverlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {

constexpr int iconSize = 14;

// Clicks inside the card are accepted here and kept from propagating, so they never reach the
// overlay's mousePressEvent, which would close it.
class Box : public QWidget
{
public:
    explicit Box(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoMousePropagation); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()), Theme::inkPanel, Theme::inkBorder);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

void setButtonVariant(QPushButton* button, const QString& variant)
{
    // Setting the variant a button already has returns before update(), so repeated calls, such as
    // choose() makes on every click, cause no repaint.
    if (button->property("variant").toString() == variant)
        return;
    button->setProperty("variant", variant);
    button->update(); // the style reads the variant when it paints
}

// Parented to the top-level window rather than to host itself, so the overlay spans the whole
// window; with no host it has no parent and installs no event filter.
HistoryOverlay::HistoryOverlay(const QString& title, QWidget* host) : QWidget(host ? host->window() : nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Strong focus lets the overlay take keyboard focus so Escape reaches keyPressEvent, and the
    // close button is kept from taking that focus away.
    setFocusPolicy(Qt::StrongFocus);
    if (QWidget* window = parentWidget()) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    m_box = new Box(this);
    Theme::applyShadow(m_box, Theme::Shadow::Large);
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_mark = new QLabel(m_box);
    m_mark->setFixedSize(iconSize, iconSize);
    setMark(QStringLiteral("clock"));
    header->addWidget(m_mark);
    m_title = new QLabel(title, m_box);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::interfaceFont(Theme::textMd, 600));
    Theme::setTextColor(m_title, Theme::inkText);
    header->addWidget(m_title, 1);
    m_close = new QPushButton(m_box);
    m_close->setIcon(Icons::icon(QStringLiteral("cross"), iconSize, Theme::inkDim));
    m_close->setToolTip(QStringLiteral("关闭 Close (Esc)"));
    m_close->setFocusPolicy(Qt::NoFocus);
    setButtonVariant(m_close, QStringLiteral("ghost"));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    header->addWidget(m_close);
    column->addLayout(header);

    m_content = new QVBoxLayout;
    m_content->setSpacing(10);
    column->addLayout(m_content, 1);
    relayout();
}

void HistoryOverlay::setTitle(const QString& title)
{
    m_title->setText(title);
}

void HistoryOverlay::setMark(const QString& icon)
{
    m_mark->setPixmap(Icons::pixmap(icon, iconSize, Theme::accent));
}

void HistoryOverlay::relayout()
{
    // Width is 86% of the window clamped to [min(640, width), 1200], height is 86% with no limits.
    // A 1000 px window gives 860, a 600 px one gives 600 (the whole width, as the lower bound
    // never exceeds the window), and a 2000 px one gives 1200, placed at x = 400.
    const int w = std::clamp(int(width() * widthShare), std::min(minWidth, width()), maxWidth);
    const int h = int(height() * heightShare);
    m_box->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void HistoryOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::backdrop);
}

void HistoryOverlay::mousePressEvent(QMouseEvent* event)
{
    // A press that reaches the overlay landed on the backdrop, since the card swallows its own
    // presses.
    event->accept();
    close();
}

void HistoryOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HistoryOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    }
    // The resize is only observed, never consumed, so the window still handles it as usual.
    return QWidget::eventFilter(watched, event);
}
