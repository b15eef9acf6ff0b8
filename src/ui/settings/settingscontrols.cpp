/*
 * Paints the settings pages' own controls: an on/off switch, a small text button, a row of joined
 * choice buttons, a card of labelled rows and a page heading. None of them changes its own state
 * on a click: the switch and the choice row only report the press, and their owner calls setOn()
 * or setChosen(), which store the value and repaint. The buttons built on HoverButton name a
 * colour per state in stateColour() and call refresh() whenever that state changes, so the drawn
 * colour fades to it.
 */
#include "ui/settings/settingscontrols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/shared/card.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

constexpr int rowPaddingX = 16;
constexpr int rowPaddingY = 12;
// Every choice segment has this fixed height, so all segments of a row line up whatever their
// text.
constexpr int segmentHeight = 28;

} // namespace

SwitchControl::SwitchControl(bool on, QWidget* parent) : QAbstractButton(parent), m_on(on)
{
    setFixedSize(pillWidth, pillHeight);
    setCursor(Qt::PointingHandCursor);
}

void SwitchControl::setOn(bool on)
{
    // An unchanged value returns early, so no repaint is queued.
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void SwitchControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? Theme::accent : Theme::inkActive);
    p.drawRoundedRect(QRectF(0, 0, pillWidth, pillHeight), pillHeight / 2.0, pillHeight / 2.0);
    // The knob is 16 px in a 36 x 20 pill: x 2 leaves a 2 px inset on the left when off, and x 18
    // (36 − 16 − 2) the same inset on the right when on; vertically (20 − 16) / 2 = 2.
    const int knobX = m_on ? 18 : 2;
    p.setBrush(Theme::white);
    p.drawEllipse(QRectF(knobX, (pillHeight - knobSize) / 2.0, knobSize, knobSize));
}

TextButton::TextButton(const QString& text, const QColor& idle, const QColor& hot, int px, QWidget* parent)
    : HoverButton(parent), m_idle(idle), m_hot(hot)
{
    setText(text);
    setFont(Theme::interfaceFont(px));
    setCursor(Qt::PointingHandCursor);
    // A new button is not yet visible, so refresh() sets the idle colour at once instead of fading
    // to it.
    refresh();
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Text width plus 8 and line height plus 4: a label 40 px wide asks for 48 px.
    return {fm.horizontalAdvance(text()) + 8, fm.height() + 4};
}

QColor TextButton::stateColour() const
{
    // Theme::live puts a colour kept from before a palette switch into the palette now on screen.
    return Theme::live(underMouse() ? m_hot : m_idle);
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    // colour() is the transition's present value, so the text itself fades between the idle and
    // hot colours.
    p.setPen(colour());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// One button of a ChoiceButtons row: accent-soft with accent text when chosen.
class ChoiceButtons::Segment : public HoverButton
{
public:
    Segment(const QString& text, QWidget* parent) : HoverButton(parent)
    {
        setText(text);
        setFont(Theme::interfaceFont(Theme::textCaption));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(segmentHeight);
        const QFontMetrics fm(font());
        // Text width plus 24 leaves 12 px either side; the layout may stretch a segment wider but
        // not below this.
        setMinimumWidth(fm.horizontalAdvance(text) + 24);
        refresh();
    }
    void setChosen(bool chosen)
    {
        // refresh() must come after the flag, since stateColour() reads it.
        m_chosen = chosen;
        refresh();
    }
    bool chosen() const { return m_chosen; }

protected:
    QColor stateColour() const override
    {
        if (m_chosen)
            return Theme::accentSoft;
        // An unchosen segment away from the pointer is transparent, so the card painted by
        // ChoiceButtons shows through.
        return underMouse() ? Theme::inkHover : QColor(Qt::transparent);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour());
        p.setFont(font());
        p.setPen(m_chosen ? Theme::accent : Theme::inkDim);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_chosen = false;
};

ChoiceButtons::ChoiceButtons(const QStringList& labels, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // The 1 px margin keeps the segments inside the card's 1 px outline drawn in paintEvent.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], this);
        // i is captured by value, so each segment reports its own index; nothing is marked here,
        // the owner answers picked() with setChosen().
        connect(segment, &QAbstractButton::clicked, this, [this, i] { Q_EMIT picked(i); });
        row->addWidget(segment);
        m_buttons.append(segment);
    }
}

QAbstractButton* ChoiceButtons::button(int index) const
{
    // value() gives nullptr for an index outside the row instead of failing.
    return m_buttons.value(index);
}

void ChoiceButtons::setChosen(int index)
{
    // The index is not range-checked: −1 or any index outside the row leaves every segment
    // unchosen.
    m_chosen = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChosen(i == index);
}

void ChoiceButtons::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusControl);
    // The lines between the joined buttons.
    p.setPen(Theme::inkBorder);
    for (int i = 1; i < m_buttons.size(); ++i) {
        // Each line sits on a segment's left edge from the second segment on, so three segments
        // get two lines; geometry is read at paint time, so the lines follow the layout.
        const int x = m_buttons[i]->geometry().left();
        p.drawLine(x, 1, x, height() - 2);
    }
}

SettingsRows::SettingsRows(const QString& heading, QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    // The 12 px top margin is added only with a heading, so a card without one starts flush.
    m_layout->setContentsMargins(0, heading.isEmpty() ? 0 : 12, 0, 0);
    m_layout->setSpacing(0);
    if (!heading.isEmpty()) {
        auto* title = makeLabel(heading, Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWide),
                                Theme::inkFaint, this);
        title->setContentsMargins(rowPaddingX, 0, rowPaddingX, 4);
        m_layout->addWidget(title);
    }
}

void SettingsRows::addRow(const QString& label, const QString& hint, QWidget* control)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(rowPaddingX, rowPaddingY, rowPaddingX, rowPaddingY);
    h->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeLabel(label, Theme::interfaceFont(Theme::textLabel), Theme::inkText, row));
    if (!hint.isEmpty())
        texts->addWidget(makeLabel(hint, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, row));
    // The text column takes all the stretch, so the control keeps its own size at the right.
    h->addLayout(texts, 1);
    // The control is reparented into the row and is deleted with it; the caller need not give it a
    // parent.
    control->setParent(row);
    h->addWidget(control, 0, Qt::AlignVCenter);
    m_layout->addWidget(row);
    m_rows.append(row);
}

void SettingsRows::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()), Theme::inkPanel, Theme::inkBorder);
    // Antialiasing is turned off again so the 1 px dividers fall on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Theme::inkBorder);
    // A line under every row but the last.
    for (int i = 0; i + 1 < m_rows.size(); ++i) {
        // The line lies on the bottom pixel of each row except the last, whose lower edge is the
        // card's own outline.
        const int y = m_rows[i]->geometry().bottom();
        p.drawLine(1, y, width() - 2, y);
    }
}

QWidget* makePageHeading(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(makeLabel(title, Theme::interfaceFont(Theme::textMd, 700), Theme::inkText, box));
    auto* sub = makeLabel(subtitle, Theme::interfaceFont(Theme::textCaption), Theme::inkFaint, box);
    // Only the subtitle wraps; the title stays on one line.
    sub->setWordWrap(true);
    v->addWidget(sub);
    return box;
}
