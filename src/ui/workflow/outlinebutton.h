#pragma once

#include <QString>

#include "ui/shared/hoverbutton.h"

// An outlined button with an icon whose outline, icon and text turn to the
// failure colour under the pointer ("中止 Abort").
class OutlineButton : public HoverButton
{
    Q_OBJECT
public:
    OutlineButton(const QString& text, const QString& icon, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    QColor stateColour() const override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_icon;
};
