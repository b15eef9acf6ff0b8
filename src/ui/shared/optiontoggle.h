#pragma once

#include "ui/shared/hoverbutton.h"

// A small two-state button with a short text ("Aa", ".*"): the accent fill
// while on. It takes no focus, so the field beside it keeps the caret.
class OptionToggle : public HoverButton
{
    Q_OBJECT
public:
    OptionToggle(const QString& name, const QString& text, const QString& tooltip, QWidget* parent = nullptr);

protected:
    QColor stateColour() const override;
    void paintEvent(QPaintEvent* event) override;
};
