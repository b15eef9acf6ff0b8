#pragma once

#include <QLineEdit>

#include "ui/shared/theme.h"

// The one-line text field of the program. The application style draws its box
// and its accent border while focused, leaving a 2 px margin around it; the
// field paints the theme's focus ring into that margin.
class TextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    static constexpr int ringWidth = Theme::focusRingWidth;

protected:
    void paintEvent(QPaintEvent* event) override;
};
