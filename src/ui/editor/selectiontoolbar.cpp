/*
 * Builds one ActionButton per toolbar action and emits chosen() with that action's instruction
 * verb when it is clicked. showOver() sizes the toolbar to its buttons, then places it above the
 * selection, clamped within the parent's width. paintEvent draws the rounded card behind the
 * buttons.
 */
#include "ui/editor/selectiontoolbar.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

#include "ui/editor/inlineactions.h"
#include "ui/shared/card.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/theme.h"

namespace {

class ActionButton : public HoverButton
{
public:
    ActionButton(const ToolbarAction& a, QWidget* parent) : HoverButton(parent)
    {
        setObjectName(QString::fromUtf8(a.label));
        setText(QString::fromUtf8(a.cn) + QLatin1Char(' ') + QString::fromUtf8(a.label));
        setToolTip(QString::fromUtf8(a.cmd));
        setFont(Theme::interfaceFont(Theme::textCaption));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // The width is the label's advance plus 14 px of padding; the height is fixed at 26.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text()) + 14, 26);
        refresh();
    }

protected:
    QColor stateColour() const override
    {
        // Accent tint under the pointer, and the same tint at zero alpha otherwise.
        return underMouse() ? Theme::accentSoft : Theme::alpha(Theme::accentSoft, 0);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackground(p, Theme::radiusControl);
        p.setFont(font());
        p.setPen(underMouse() ? Theme::accent : Theme::inkText);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SelectionToolbar::SelectionToolbar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("selectionToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    for (const ToolbarAction& a : toolbarActions()) {
        auto* button = new ActionButton(a, this);
        const QString cmd = QString::fromUtf8(a.cmd);
        connect(button, &QAbstractButton::clicked, this, [this, cmd] { Q_EMIT chosen(cmd); });
        row->addWidget(button);
    }
    adjustSize();
    Theme::applyShadow(this, Theme::Shadow::Medium);
    hide();
}

void SelectionToolbar::showOver(const QRect& selection)
{
    // The toolbar is resized before positioning, so width() matches the current buttons and font.
    adjustSize();
    const QSize room = parentWidget() ? parentWidget()->size() : size();
    // The toolbar is centred on the selection, then kept 4 px from both edges; with a parent of
    // 400 and a toolbar of 300, a centre of 30 gives x = 4 and 380 gives 96. A toolbar wider than
    // the parent stays at 4.
    const int x =
        std::clamp(selection.center().x() - width() / 2, 4, std::max(4, room.width() - width() - 4));
    // The toolbar never goes above the parent's top: a selection 20 px from the top puts it at y =
    // 0, over the selection.
    const int y = std::max(0, selection.top() - lift);
    move(x, y);
    show();
    raise();
}

void SelectionToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusMenu);
}
