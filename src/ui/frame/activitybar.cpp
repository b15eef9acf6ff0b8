/*
 * Builds a fixed-width column of icon buttons from the `views` table, one per entry, and turns a
 * click on one into viewRequested carrying that entry's view name. setCurrentView stores the name
 * and marks only the button whose view equals it. The mark is the accent glyph colour plus a short
 * rounded bar at the button's left edge. The constructor ends by applying the default m_current,
 * so a button is marked before any state arrives. button() finds a button by its view name and
 * gives null when no entry matches.
 */
#include "ui/frame/activitybar.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {

constexpr int buttonHeight = 40;
constexpr int glyphSize = 18;
// The mark is 2 px wide and 20 px tall, centred on the button's height: in a 40 px button it runs
// from y 10 to y 30.
constexpr int markWidth = 2;
constexpr int markHeight = 20;

struct ViewButton
{
    const char* view;
    const char* icon;
    const char* tooltip;
};

// The order here is the order from top to bottom, and each `view` string is what viewRequested
// sends and what setCurrentView compares against.
constexpr ViewButton views[] = {
    {"workbench", "document", "写作工作台 Workbench (Ctrl+1)"},
    {"workflow", "workflow", "工作流 Workflow (Ctrl+2)"},
    {"extensions", "plus", "扩展广场 Extensions"},
    {"settings", "gear", "设置 Settings (Ctrl+,)"},
};

} // namespace

class ActivityBar::Button : public HoverButton
{
public:
    Button(const ViewButton& v, QWidget* parent)
        : HoverButton(parent), m_view(QString::fromUtf8(v.view)), m_icon(QString::fromUtf8(v.icon))
    {
        setObjectName(m_view);
        setToolTip(QString::fromUtf8(v.tooltip));
        setFixedSize(Theme::activityBarWidth, buttonHeight);
        // With no focus policy, a click on the bar never takes keyboard focus.
        setFocusPolicy(Qt::NoFocus);
        refresh();
    }
    QString view() const { return m_view; }
    void setCurrent(bool current)
    {
        m_current = current;
        refresh();
    }
    bool isCurrent() const { return m_current; }

protected:
    // The glyph's colour.
    QColor stateColour() const override
    {
        // Current wins over hover, so the current button stays accent under the mouse, and only
        // the others brighten from dim to text colour.
        return m_current ? Theme::accent : underMouse() ? Theme::inkText : Theme::inkDim;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the 18 px glyph: in a 40 px tall button its top sits at (40 - 18) / 2 = 11.
        const QRectF box((width() - glyphSize) / 2.0, (height() - glyphSize) / 2.0, glyphSize, glyphSize);
        Icons::paint(p, box, m_icon, colour());
        if (m_current) {
            QPainterPath mark;
            mark.addRoundedRect(QRectF(0, (height() - markHeight) / 2.0, markWidth, markHeight), 1, 1);
            p.fillPath(mark, Theme::accent);
        }
    }

private:
    QString m_view;
    QString m_icon;
    bool m_current = false;
};

ActivityBar::ActivityBar(QWidget* parent) : Panel(Fill::InkPanel, Edge::Right, parent)
{
    setObjectName(QStringLiteral("activityBar"));
    setFixedWidth(Theme::activityBarWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const ViewButton& v : views) {
        auto* b = new Button(v, this);
        // Each lambda captures its own button, so a click reports that button's view.
        connect(b, &QAbstractButton::clicked, this, [this, b] { Q_EMIT viewRequested(b->view()); });
        column->addWidget(b);
        m_buttons.push_back(b);
    }
    // The stretch keeps the buttons packed at the top.
    column->addStretch(1);
    setCurrentView(m_current);
}

void ActivityBar::setCurrentView(const QString& view)
{
    m_current = view;
    // An exact string match: a name that matches no button leaves every button unmarked, yet
    // m_current still holds it.
    for (Button* b : m_buttons)
        b->setCurrent(b->view() == view);
}

QAbstractButton* ActivityBar::button(const QString& view) const
{
    for (Button* b : m_buttons) {
        if (b->view() == view)
            return b;
    }
    return nullptr;
}
