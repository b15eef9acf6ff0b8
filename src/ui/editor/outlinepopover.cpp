/*
 * Builds the floating chapter list: a fixed-width card with a caption and a scrolling column of
 * Entry buttons, one per OutlineEntry, each emitting chosen() with its path. setEntries() rebuilds
 * the column only when the list differs or has never been set. place() sizes the popover from the
 * stored entry count before moving it. The widget starts hidden.
 */
#include "ui/editor/outlinepopover.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/shared/card.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

// The row height of each entry and of the empty note; place() sizes the popover from it.
constexpr int entryHeight = 28;
constexpr int padding = 6;
constexpr int headingHeight = 28;

} // namespace

class OutlinePopover::Entry : public HoverButton
{
public:
    // The display name is the button's text and `rel` is its tooltip; with no focus policy, a
    // click leaves the keyboard focus where it was.
    Entry(const OutlineEntry& e, QWidget* parent) : HoverButton(parent)
    {
        setObjectName(QStringLiteral("outlineEntry"));
        setText(e.name);
        setToolTip(e.rel);
        setFont(Theme::interfaceFont(Theme::textLabel));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(entryHeight);
        refresh();
    }

protected:
    QColor stateColour() const override
    {
        // Away from the pointer, the hover ink is used at zero alpha, so the background vanishes
        // without changing hue.
        return underMouse() ? Theme::inkHover : Theme::alpha(Theme::inkHover, 0);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackground(p, Theme::radiusControl);
        p.setFont(font());
        p.setPen(underMouse() ? Theme::inkText : Theme::inkDim);
        // The text is inset 10 px on each side and elided at the right when the name is wider than
        // the row.
        const QRect r = rect().adjusted(10, 0, -10, 0);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font()).elidedText(text(), Qt::ElideRight, r.width()));
    }
};

OutlinePopover::OutlinePopover(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("outlinePopover"));
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    QLabel* heading =
        makeLabel(QStringLiteral("大纲 OUTLINE"),
                  Theme::interfaceFont(Theme::textCaption, 600, Theme::spacingWide), Theme::inkFaint, this);
    heading->setFixedHeight(headingHeight);
    heading->setContentsMargins(10, 0, 10, 0);
    column->addWidget(heading);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_layout = new QVBoxLayout(m_list);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    Theme::applyShadow(this, Theme::Shadow::Medium);
    hide();
}

void OutlinePopover::setEntries(const QList<OutlineEntry>& entries)
{
    // m_filled makes the first call build even for an empty list, so the empty note appears.
    if (m_filled && entries == m_entries)
        return;
    m_filled = true;
    m_entries = entries;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() defers freeing to the event loop, so a row still inside its own click
            // handler is not freed under it.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (entries.isEmpty()) {
        QLabel* none = makeLabel(QStringLiteral("还没有章节 No chapters yet"),
                                 Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, m_list);
        none->setObjectName(QStringLiteral("outlineEmpty"));
        none->setFixedHeight(entryHeight);
        none->setContentsMargins(10, 0, 10, 0);
        m_layout->addWidget(none);
    }
    for (const OutlineEntry& e : entries) {
        auto* entry = new Entry(e, m_list);
        const QString path = e.path;
        connect(entry, &QAbstractButton::clicked, this, [this, path] { Q_EMIT chosen(path); });
        m_layout->addWidget(entry);
    }
    // The stretch keeps a short list at the top of the scroll area.
    m_layout->addStretch(1);
}

void OutlinePopover::place(QPoint area, int maxHeight)
{
    // An empty list still reserves one row, for the "no chapters" note.
    const int rows = std::max<int>(1, int(m_entries.size()));
    // E.g. 5 chapters: 12 + 28 + 140 + 2 = 182 px, capped at maxHeight, beyond which the list
    // scrolls.
    const int wanted = 2 * padding + headingHeight + rows * entryHeight + 2;
    setFixedHeight(std::min(wanted, maxHeight));
    move(area + offset);
    raise();
}

void OutlinePopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder, Theme::radiusCard);
}
