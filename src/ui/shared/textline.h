#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/shared/shapedline.h"

// One line of plain text in a theme face and ink, for a view's captions and
// figures. The text is shaped once, and that one layout both sizes and
// draws it: a label shapes its text again for its size hints and for every
// paint, which in a view of many captions costs more than drawing them. A
// screen reader reads it as static text.
class TextLine : public QWidget
{
    Q_OBJECT
public:
    // `ink` is a theme token (such as `&Theme::inkDim`), read at every paint
    // so the line follows the palette.
    TextLine(const QString& text, const QFont& font, const QColor* ink, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ShapedLine& shaped() const;

    QString m_text;
    QFont m_font;
    const QColor* m_ink;
    mutable std::optional<ShapedLine> m_shaped;
};
