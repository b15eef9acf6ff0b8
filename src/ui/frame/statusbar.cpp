/*
 * Draws the status bar as one row of items. From left to right they are the save state with a
 * coloured dot, the active document's word count, the book's total with an optional goal, bar and
 * percentage, today's words, and a notice that is cut to fit. After a stretch come the model label
 * and the voice state. The constructor builds every label once. setState stores the whole state
 * and rewrites the texts and visibilities from it, and the text helpers read that stored state.
 * Dot and Bar are small widgets that paint themselves.
 */
#include "ui/frame/statusbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"

namespace {

// Sizes in pixels: inset is the row's left and right margin, itemGap the space between items, and
// innerGap the space between the parts of one item.
constexpr int inset = 12;
constexpr int itemGap = 16;
constexpr int innerGap = 6;
constexpr int iconSize = 12;
constexpr int dotSize = 6;
constexpr int barWidth = 64;
constexpr int barHeight = 4;
// The narrowest width an elided label may shrink to.
constexpr int elidedMinWidth = 40;

QLabel* makeText(QWidget* parent, const QColor& colour,
                 const QFont& font = Theme::interfaceFont(Theme::textSm))
{
    return makeLabel(QString(), font, colour, parent);
}

// A label that ends in an ellipsis when squeezed.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The text colour comes from the label's palette, as set by Theme::setTextColor, because
        // this paint replaces QLabel's own drawing.
        p.setPen(palette().color(QPalette::WindowText));
        // The text is elided against the current width on every paint, so a resize recomputes the
        // cut.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

QLabel* makeIcon(QWidget* parent, const QString& name, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(iconSize, iconSize);
    label->setPixmap(Icons::pixmap(name, iconSize, colour));
    return label;
}

// One item: its parts side by side. A layout rather than a widget of its own, so
// every label is the bar's own child and a longer text is laid out in one pass.
QHBoxLayout* addItem(QHBoxLayout* row, std::initializer_list<QWidget*> parts, const QString& tooltip = {})
{
    auto* item = new QHBoxLayout;
    item->setSpacing(innerGap);
    for (QWidget* part : parts) {
        // An item's tooltip is set on each of its parts, so hovering any part shows it.
        if (!tooltip.isEmpty())
            part->setToolTip(tooltip);
        item->addWidget(part);
    }
    row->addLayout(item);
    return item;
}

} // namespace

class StatusBar::Dot : public QWidget
{
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(dotSize, dotSize); }
    void setColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::live(m_colour));
        p.drawEllipse(rect());
    }

private:
    // The dot starts in the done colour until setState sets a colour.
    QColor m_colour = Theme::stateDone;
};

class StatusBar::Bar : public QWidget
{
public:
    explicit Bar(QWidget* parent) : QWidget(parent) { setFixedSize(barWidth, barHeight); }
    void setFraction(double fraction)
    {
        m_fraction = fraction;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A radius of half the height makes both ends fully round.
        const double r = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(track, Theme::inkActive);
        if (m_fraction > 0) {
            QPainterPath fill;
            // The fill is a rounded rectangle as wide as the fraction, clipped to the track, so a
            // fraction above 1 cannot spill past the track; at 0.25 on the 64-pixel bar it is 16
            // pixels wide.
            fill.addRoundedRect(QRectF(0, 0, width() * m_fraction, height()), r, r);
            p.fillPath(fill.intersected(track), Theme::accent);
        }
    }

private:
    double m_fraction = 0;
};

StatusBar::StatusBar(QWidget* parent) : Panel(Fill::InkPanel, Edge::Top, parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(Theme::statusBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(itemGap);

    m_dot = new Dot(this);
    m_save = makeText(this, Theme::inkDim);
    addItem(row, {m_dot, m_save});

    m_docWords = makeText(this, Theme::inkDim);
    addItem(row, {m_docWords});

    // The monospace font keeps each digit the same width, so the label does not jitter as the
    // count changes.
    m_total = makeText(this, Theme::inkDim, Theme::monospaceFont(Theme::textSm));
    m_target = makeText(this, Theme::inkFaint);
    m_bar = new Bar(this);
    m_percent = makeText(this, Theme::inkDim);
    addItem(row,
            {makeIcon(this, QStringLiteral("target"), Theme::accent), m_total, m_target, m_bar, m_percent},
            QStringLiteral("全书字数 / 目标 Total / Goal"));

    m_today = makeText(this, Theme::inkDim);
    addItem(row, {m_today}, QStringLiteral("今日新增字数 Words today"));

    // Cut to the room there is; the tooltip holds it whole.
    m_notice = new ElidedLabel(this);
    m_notice->setObjectName(QStringLiteral("statusNotice"));
    m_notice->setFont(Theme::interfaceFont(Theme::textSm));
    Theme::setTextColor(m_notice, Theme::stateFailed);
    m_notice->setMinimumWidth(elidedMinWidth);
    // The notice stays hidden until setState receives a non-empty notice.
    m_notice->hide();
    addItem(row, {m_notice});

    // The stretch pushes the model and voice items to the right end of the bar.
    row->addStretch(1);

    m_model = new ElidedLabel(this);
    m_model->setFont(Theme::interfaceFont(Theme::textSm));
    Theme::setTextColor(m_model, Theme::inkDim);
    // A long model label is cut rather than widening the window's minimum.
    m_model->setMinimumWidth(elidedMinWidth);
    addItem(row, {makeIcon(this, QStringLiteral("sparkle"), Theme::accent), m_model});

    m_voice = makeText(this, Theme::inkDim);
    addItem(row, {makeIcon(this, QStringLiteral("microphone"), Theme::inkDim), m_voice});

    // A default state fills every label at once, so the bar shows values before the first real
    // state arrives.
    setState(StatusBarState{});
}

QString StatusBar::saveText() const
{
    return m_state.dirty ? QStringLiteral("未保存 Unsaved") : QStringLiteral("已保存 Saved");
}

QString StatusBar::documentWordsText() const
{
    // With no active document the count shows 0, whatever documentWords holds.
    return NumberFormat::grouped(m_state.hasActiveDoc ? m_state.documentWords : 0) +
           QStringLiteral(" 字 Words");
}

QString StatusBar::totalText() const
{
    QString text = NumberFormat::grouped(m_state.totalWords);
    // The goal is appended only when it is positive, formatted by tenThousands.
    if (m_state.targetWords > 0)
        text += QStringLiteral(" / ") + NumberFormat::tenThousands(m_state.targetWords);
    return text;
}

QString StatusBar::progressText() const
{
    // Without a goal there is no percentage text.
    if (m_state.targetWords <= 0)
        return {};
    return NumberFormat::percent(NumberFormat::progress(m_state.totalWords, m_state.targetWords));
}

double StatusBar::progressFraction() const
{
    // progress gives a percentage, which is divided by 100 to get the bar's fraction between 0 and
    // 1.
    return NumberFormat::progress(m_state.totalWords, m_state.targetWords) / 100.0;
}

QString StatusBar::todayText() const
{
    return QStringLiteral("今日 Today +") + NumberFormat::grouped(m_state.wordsToday);
}

QString StatusBar::modelText() const
{
    return QStringLiteral("模型 Model: ") + m_state.modelLabel;
}

QString StatusBar::voiceText() const
{
    return QStringLiteral("语音指令 Voice [") +
           (m_state.voiceInput ? QStringLiteral("已启用 Active") : QStringLiteral("未启用 Inactive")) +
           QLatin1Char(']');
}

void StatusBar::setState(const StatusBarState& state)
{
    m_state = state;
    // The dot takes the running colour while there are unsaved changes and the done colour
    // otherwise.
    m_dot->setColour(state.dirty ? Theme::stateRunning : Theme::stateDone);
    m_save->setText(saveText());
    m_docWords->setText(documentWordsText());
    // This label holds only the grouped total; the goal goes in its own fainter label.
    m_total->setText(NumberFormat::grouped(state.totalWords));
    const bool hasTarget = state.targetWords > 0;
    m_target->setVisible(hasTarget);
    m_bar->setVisible(hasTarget);
    m_percent->setVisible(hasTarget);
    // The goal, the bar and the percentage are rewritten only while they are shown; when hidden
    // they keep their last values.
    if (hasTarget) {
        m_target->setText(QStringLiteral("/ ") + NumberFormat::tenThousands(state.targetWords));
        m_bar->setFraction(progressFraction());
        m_percent->setText(progressText());
    }
    m_today->setText(todayText());
    m_notice->setText(state.notice);
    // The tooltip holds the full notice whenever the label has to cut it.
    m_notice->setToolTip(state.notice);
    m_notice->setVisible(!state.notice.isEmpty());
    m_model->setText(modelText());
    m_voice->setText(voiceText());
}
