/*
 * Draws one line of text from a ShapedLine that is built lazily on first use by a size hint or a
 * paint. setText drops it so the next use reshapes. The first TextLine constructed installs an
 * accessibility factory returning TextLineAccess. That interface exposes the text as the name when
 * no accessible name is set, or as the value when one is. setText sends the matching notice, but
 * only while accessibility is active.
 */
#include "ui/shared/textline.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace {

class TextLineAccess : public QAccessibleWidget
{
public:
    explicit TextLineAccess(TextLine* line) : QAccessibleWidget(line, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        const auto* line = static_cast<const TextLine*>(widget());
        if (t == QAccessible::Name && line->accessibleName().isEmpty())
            return line->text();
        // A figure named by its caption reads its value as the value.
        if (t == QAccessible::Value && !line->accessibleName().isEmpty())
            return line->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* makeAccess(const QString& className, QObject* object)
{
    // The factory is asked about every class. It answers only for TextLine widgets and returns
    // null otherwise, leaving other classes to other factories.
    if (className == QLatin1String("TextLine") && object && object->isWidgetType())
        return new TextLineAccess(static_cast<TextLine*>(object));
    return nullptr;
}

} // namespace

TextLine::TextLine(const QString& text, const QFont& font, const QColor* ink, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_ink(ink)
{
    // The function-local static runs its initializer once, so the factory is installed on the
    // first construction only.
    static const bool accessible = [] {
        QAccessible::installFactory(makeAccess);
        return true;
    }();
    Q_UNUSED(accessible);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The shaped line is dropped before updateGeometry, so the new size hint measures the new
    // text.
    m_shaped.reset();
    updateGeometry();
    update();
    // Tell a screen reader, when one listens; asking for the line's interface
    // otherwise only costs its making.
    if (!QAccessible::isActive())
        return;
    if (accessibleName().isEmpty()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    } else {
        QAccessibleValueChangeEvent changed(this, text);
        QAccessible::updateAccessibility(&changed);
    }
}

const ShapedLine& TextLine::shaped() const
{
    if (!m_shaped)
        m_shaped.emplace(m_text, m_font);
    return *m_shaped;
}

QSize TextLine::sizeHint() const
{
    // The width is the shaped width rounded up, so a 42.3 px text asks for 43. The height comes
    // from the font's metrics rather than the shaped line, so empty text still takes a line's
    // height.
    return QSize(int(std::ceil(shaped().width())), QFontMetrics(m_font).height());
}

QSize TextLine::minimumSizeHint() const
{
    // The minimum equals the preferred size, so a layout never squeezes the text below its width.
    return sizeHint();
}

void TextLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The ink is read through the pointer at every paint, so a change to the token's colour shows
    // on the next repaint.
    p.setPen(*m_ink);
    // Centred in its height, as a label draws one line.
    shaped().draw(p, rect());
}
