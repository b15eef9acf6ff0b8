#include "ui/frame/statusbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/shared/icons.h"
#include "ui/shared/numberformat.h"
#include "ui/shared/theme.h"

namespace {

constexpr int inset = 12;
constexpr int itemGap = 16;
constexpr int innerGap = 6;
constexpr int iconSize = 12;
constexpr int dotSize = 6;
constexpr int barWidth = 64;
constexpr int barHeight = 4;

QLabel* makeLabel(QWidget* parent, const QColor& colour,
                  const QFont& font = Theme::interfaceFont(Theme::textSm))
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    Theme::setTextColor(label, colour);
    return label;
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
        p.setPen(palette().color(QPalette::WindowText));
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

QWidget* makeItem(QWidget* parent, const QString& name, QHBoxLayout*& row)
{
    auto* item = new QWidget(parent);
    item->setObjectName(name);
    row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(innerGap);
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
        p.setBrush(m_colour);
        p.drawEllipse(rect());
    }

private:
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
        const double r = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(track, Theme::inkActive);
        if (m_fraction > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, 0, width() * m_fraction, height()), r, r);
            p.fillPath(fill.intersected(track), Theme::accent);
        }
    }

private:
    double m_fraction = 0;
};

StatusBar::StatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(Theme::statusBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, 1, inset, 0); // 1 px: the line along the top
    row->setSpacing(itemGap);

    QHBoxLayout* inner = nullptr;
    QWidget* save = makeItem(this, QStringLiteral("saveState"), inner);
    m_dot = new Dot(save);
    m_save = makeLabel(save, Theme::inkDim);
    inner->addWidget(m_dot);
    inner->addWidget(m_save);
    row->addWidget(save);

    m_docWords = makeLabel(this, Theme::inkDim);
    row->addWidget(m_docWords);

    QWidget* total = makeItem(this, QStringLiteral("bookTotal"), inner);
    total->setToolTip(QStringLiteral("全书字数 / 目标 Total / Goal"));
    inner->addWidget(makeIcon(total, QStringLiteral("target"), Theme::accent));
    m_total = makeLabel(total, Theme::inkDim, Theme::monospaceFont(Theme::textSm));
    m_target = makeLabel(total, Theme::inkFaint);
    m_bar = new Bar(total);
    m_percent = makeLabel(total, Theme::inkDim);
    inner->addWidget(m_total);
    inner->addWidget(m_target);
    inner->addWidget(m_bar);
    inner->addWidget(m_percent);
    row->addWidget(total);

    m_today = makeLabel(this, Theme::inkDim);
    m_today->setToolTip(QStringLiteral("今日新增字数 Words today"));
    row->addWidget(m_today);

    row->addStretch(1);

    QWidget* model = makeItem(this, QStringLiteral("model"), inner);
    inner->addWidget(makeIcon(model, QStringLiteral("sparkle"), Theme::accent));
    m_model = new ElidedLabel(model);
    m_model->setFont(Theme::interfaceFont(Theme::textSm));
    Theme::setTextColor(m_model, Theme::inkDim);
    // A long model label is cut rather than widening the window's minimum.
    m_model->setMinimumWidth(40);
    inner->addWidget(m_model);
    row->addWidget(model);

    QWidget* voice = makeItem(this, QStringLiteral("voice"), inner);
    inner->addWidget(makeIcon(voice, QStringLiteral("microphone"), Theme::inkDim));
    m_voice = makeLabel(voice, Theme::inkDim);
    inner->addWidget(m_voice);
    row->addWidget(voice);

    setState(StatusBarState{});
}

QString StatusBar::saveText() const
{
    return m_state.dirty ? QStringLiteral("未保存 Unsaved") : QStringLiteral("已保存 Saved");
}

QString StatusBar::documentWordsText() const
{
    return NumberFormat::grouped(m_state.hasActiveDoc ? m_state.documentWords : 0) +
           QStringLiteral(" 字 Words");
}

QString StatusBar::totalText() const
{
    QString text = NumberFormat::grouped(m_state.totalWords);
    if (m_state.targetWords > 0)
        text += QStringLiteral(" / ") + NumberFormat::tenThousands(m_state.targetWords);
    return text;
}

QString StatusBar::progressText() const
{
    if (m_state.targetWords <= 0)
        return {};
    return NumberFormat::percent(NumberFormat::progress(m_state.totalWords, m_state.targetWords));
}

double StatusBar::progressFraction() const
{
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
    m_dot->setColour(state.dirty ? Theme::stateRunning : Theme::stateDone);
    m_save->setText(saveText());
    m_docWords->setText(documentWordsText());
    m_total->setText(NumberFormat::grouped(state.totalWords));
    const bool hasTarget = state.targetWords > 0;
    m_target->setVisible(hasTarget);
    m_bar->setVisible(hasTarget);
    m_percent->setVisible(hasTarget);
    if (hasTarget) {
        m_target->setText(QStringLiteral("/ ") + NumberFormat::tenThousands(state.targetWords));
        m_bar->setFraction(progressFraction());
        m_percent->setText(progressText());
    }
    m_today->setText(todayText());
    m_model->setText(modelText());
    m_voice->setText(voiceText());
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::inkPanel);
    p.fillRect(QRect(0, 0, width(), 1), Theme::inkBorder);
}
