/*
 * Paints a row of captioned figures. Each figure's caption and value are shaped lazily into
 * ShapedLine objects cached on the Figure, and the value's shape is dropped whenever the value
 * changes. Each figure is painted as a column as wide as the wider of its two texts, with figures
 * 32 apart. sizeHint() sums the same widths, so the widget's size matches what is painted. An
 * accessibility factory, installed once by the first strip made, gives screen readers spoken() as
 * the strip's name, and setValue() announces each change.
 */
#include "ui/stats/figurestrip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

#include "ui/shared/shapedline.h"
#include "ui/shared/theme.h"

namespace {

constexpr int spacing = 32; // between figures
constexpr int lineGap = 2;  // between a caption and its value

class FigureStripAccess : public QAccessibleWidget
{
public:
    explicit FigureStripAccess(FigureStrip* strip) : QAccessibleWidget(strip, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const FigureStrip*>(widget())->spoken();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* makeAccess(const QString& className, QObject* object)
{
    // Answers only FigureStrip widgets; returning null lets Qt try its other factories.
    if (className == QLatin1String("FigureStrip") && object && object->isWidgetType())
        return new FigureStripAccess(static_cast<FigureStrip*>(object));
    return nullptr;
}

} // namespace

struct FigureStrip::Figure
{
    QString caption;
    QString value;
    // Mutable so const painting and size calls can fill the cache.
    mutable std::unique_ptr<ShapedLine> shapedCaption;
    mutable std::unique_ptr<ShapedLine> shapedValue;
};

FigureStrip::FigureStrip(const QStringList& captions, QWidget* parent)
    : QWidget(parent), m_captionFont(Theme::interfaceFont(Theme::textSm)),
      m_valueFont(Theme::interfaceFont(Theme::textXl, 600))
{
    // The static initialiser installs the factory only once per program, however many strips are
    // made.
    static const bool accessible = [] {
        QAccessible::installFactory(makeAccess);
        return true;
    }();
    Q_UNUSED(accessible);
    for (const QString& caption : captions) {
        auto figure = std::make_unique<Figure>();
        figure->caption = caption;
        m_figures.push_back(std::move(figure));
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

FigureStrip::~FigureStrip() = default;

QString FigureStrip::caption(int index) const
{
    return index >= 0 && index < count() ? m_figures[index]->caption : QString();
}

QString FigureStrip::value(int index) const
{
    return index >= 0 && index < count() ? m_figures[index]->value : QString();
}

void FigureStrip::setValue(int index, const QString& value)
{
    // An out-of-range index or an unchanged value returns early, with no relayout, repaint or
    // announcement.
    if (index < 0 || index >= count() || m_figures[index]->value == value)
        return;
    m_figures[index]->value = value;
    // Only the value is reshaped on next use; the caption's shape stays cached.
    m_figures[index]->shapedValue.reset();
    // A new value may change the column width, so the layout must ask for the size again.
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QString FigureStrip::spoken() const
{
    QStringList parts;
    for (const auto& figure : m_figures)
        parts.append(figure->caption + QLatin1Char(' ') + figure->value);
    // Joined with a full-width comma, for example "字数 1,200，AI 30%".
    return parts.join(QStringLiteral("，"));
}

const ShapedLine& FigureStrip::shapedCaption(const Figure& figure) const
{
    if (!figure.shapedCaption)
        figure.shapedCaption = std::make_unique<ShapedLine>(figure.caption, m_captionFont);
    return *figure.shapedCaption;
}

const ShapedLine& FigureStrip::shapedValue(const Figure& figure) const
{
    if (!figure.shapedValue)
        figure.shapedValue = std::make_unique<ShapedLine>(figure.value, m_valueFont);
    return *figure.shapedValue;
}

double FigureStrip::columnWidth(const Figure& figure) const
{
    // Rounded up to whole pixels so the integer sizeHint() covers what paintEvent() draws.
    return std::ceil(std::max(shapedCaption(figure).width(), shapedValue(figure).width()));
}

QSize FigureStrip::sizeHint() const
{
    double width = 0;
    for (const auto& figure : m_figures)
        width += columnWidth(*figure);
    // For example, columns 40, 60 and 50 wide add up to 150, and the two gaps bring the width to
    // 214.
    width += spacing * std::max(0, count() - 1);
    const int height = QFontMetrics(m_captionFont).height() + lineGap + QFontMetrics(m_valueFont).height();
    return QSize(int(width), height);
}

QSize FigureStrip::minimumSizeHint() const
{
    // The minimum equals the hint, so layouts never squeeze the figures into overlap.
    return sizeHint();
}

void FigureStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double captionHeight = QFontMetricsF(m_captionFont).height();
    const double valueHeight = QFontMetricsF(m_valueFont).height();
    double x = 0;
    for (const auto& figure : m_figures) {
        const double w = columnWidth(*figure);
        p.setPen(Theme::inkFaint);
        shapedCaption(*figure).draw(p, QRectF(x, 0, w, captionHeight));
        p.setPen(Theme::inkText);
        shapedValue(*figure).draw(p, QRectF(x, captionHeight + lineGap, w, valueHeight));
        // The same step sizeHint() sums, so the painted width matches the hint.
        x += w + spacing;
    }
}
