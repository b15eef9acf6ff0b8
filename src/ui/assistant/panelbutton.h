#pragma once

#include <QColor>
#include <QString>

#include "ui/shared/hoverbutton.h"

// The assistant panel's painted buttons: an optional icon, a text and an
// optional trailing icon, in one of a few looks.
class PanelButton : public HoverButton
{
    Q_OBJECT
public:
    enum class Look
    {
        Ghost,        // no background until hovered; dim text, brighter when hovered
        Primary,      // filled accent, white text
        Outline,      // raised with a border
        Chip,         // small raised tag with a border
        AccentChip,   // small accent-soft tag in the accent colour
        Circle,       // 24 px accent circle with a white icon
        DangerCircle, // 24 px circle in the failed colour
    };
    PanelButton(Look look, const QString& icon, const QString& text, QWidget* parent = nullptr);

    void setIconName(const QString& icon);
    void setTrailingIcon(const QString& icon);
    void setLabel(const QString& text);
    void setTextPx(int px);
    // The text's colour when not hovered; the look's own when invalid.
    void setForeground(const QColor& colour);
    // Highlighted: accent-soft background, accent text (a toggle that is on,
    // a pop-over that is open).
    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }
    // Texts wider than this are cut with an ellipsis (0: never).
    void setMaxTextWidth(int px);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QColor stateColour() const override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor textColour() const;
    QString shownText() const;
    bool isCircle() const { return m_look == Look::Circle || m_look == Look::DangerCircle; }

    Look m_look;
    QString m_icon;
    QString m_trailing;
    int m_px;
    QColor m_foreground;
    bool m_highlighted = false;
    int m_maxTextWidth = 0;
};
