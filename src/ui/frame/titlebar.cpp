/*
 * Builds the window's own title bar as one horizontal row: the brand block, the version label, the
 * menu-bar titles, a stretch, then the four window buttons. The bar and the labels and blocks that
 * cover it are all marked as drag areas. Every menu title shares one PopupMenu parented to the
 * top-level window. Clicks go through toggleMenu and hovers through hoverTitle, and both reach
 * openMenu, which records the open index in m_open; the popup's closed signal resets it to -1. An
 * event filter on the top-level window keeps the icon mark in step with windowIcon and is moved to
 * the new window when the bar is reparented.
 */
#include "ui/frame/titlebar.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "ui/frame/windowevents.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/theme.h"

namespace {

// Width of the brand block. nameFont fits the name into what is left after the mark and the gap:
// 76 - 16 - 4 = 60 px.
constexpr int brandWidth = 76;
constexpr int markSize = 16;
constexpr int markGap = 4;
constexpr int titleHeight = 28;
constexpr int titlePadding = 8;
constexpr int buttonWidth = 32;
constexpr int buttonHeight = 28;
constexpr int buttonIcon = 14;
constexpr int endInset = 4;
constexpr int versionGap = 8;

const QString programName = QStringLiteral("ZENTORA");

// Bold 12 px, letter-spaced as widely as the block leaves room for: a face wider
// than the design's gives up spacing before the name is cut.
QFont nameFont()
{
    QFont font = Theme::interfaceFont(Theme::textLabel, 700, Theme::spacingWide);
    const int room = brandWidth - markSize - markGap;
    if (QFontMetrics(font).horizontalAdvance(programName) <= room)
        return font;
    // When the spaced name is too wide, it is measured with no spacing and the leftover room, less
    // 1 px of slack, is shared out per character. For example, 53 px of glyphs in 60 px give (60 -
    // 1 - 53) / 7 ≈ 0.86 px per character.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const double spare = room - 1 - QFontMetricsF(font).horizontalAdvance(programName);
    // std::max keeps the spacing from going negative when even the unspaced glyphs overflow the
    // room; the name then keeps its natural width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, std::max(0.0, spare / programName.size()));
    return font;
}

// Labels laid over the bar are marked with WindowEvents::markDragArea as well, in the same way as
// the bar and its blocks.
QLabel* dragLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = makeLabel(text, font, colour, parent);
    WindowEvents::markDragArea(label);
    return label;
}

} // namespace

// A menu-bar title: Chinese label, a space, the English label in faint type.
class TitleBar::MenuTitle : public HoverButton
{
public:
    MenuTitle(const MenuBarMenu& menu, std::function<void()> onHover, QWidget* parent)
        : HoverButton(parent), m_cn(menu.cn), m_en(menu.en), m_onHover(std::move(onHover))
    {
        setObjectName(menu.id);
        // A click leaves the keyboard where it was, so a command such as Paste
        // acts at the editor's caret and typing goes on there afterwards.
        setFocusPolicy(Qt::NoFocus);
        setFont(Theme::interfaceFont(Theme::textLabel));
        setFixedHeight(titleHeight);
        const QFontMetrics fm(font());
        // The width fits the Chinese label, one space and the English label, plus titlePadding on
        // each side; paintEvent draws inside the same padding.
        setFixedWidth(2 * titlePadding + fm.horizontalAdvance(m_cn + QLatin1Char(' ') + m_en));
        refresh();
    }
    void setOpen(bool open)
    {
        m_isOpen = open;
        refresh();
    }

protected:
    QColor stateColour() const override
    {
        // An open menu keeps its title lit while the pointer is elsewhere; with neither open nor
        // hover, the fill is the hover ink made fully transparent.
        return m_isOpen       ? Theme::inkActive
               : underMouse() ? Theme::inkHover
                              : Theme::alpha(Theme::inkHover, 0);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintBackground(p, Theme::radiusControl);
        const QRect text = rect().adjusted(titlePadding, 0, -titlePadding, 0);
        p.setPen(m_isOpen || underMouse() ? Theme::inkText : Theme::inkDim);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_cn);
        p.setPen(Theme::inkFaint);
        // The English label starts where the Chinese label and one space end, the same advance the
        // fixed width was measured with.
        p.drawText(text.adjusted(fontMetrics().horizontalAdvance(m_cn + QLatin1Char(' ')), 0, 0, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, m_en);
    }
    void enterEvent(QEnterEvent* event) override
    {
        HoverButton::enterEvent(event);
        // Lets the bar know the pointer reached this title, so hoverTitle can move an already open
        // menu over to it.
        m_onHover();
    }

private:
    QString m_cn;
    QString m_en;
    std::function<void()> m_onHover;
    bool m_isOpen = false;
};

// One of the four buttons at the right end.
class TitleBar::WindowButton : public HoverButton
{
public:
    WindowButton(const QString& name, const QString& icon, const QString& tooltip, bool danger,
                 QWidget* parent)
        : HoverButton(parent), m_icon(icon), m_danger(danger)
    {
        setObjectName(name);
        setToolTip(tooltip);
        setFixedSize(buttonWidth, buttonHeight);
        setFocusPolicy(Qt::NoFocus);
        refresh();
    }
    void setIconName(const QString& icon)
    {
        m_icon = icon;
        update();
    }
    QString iconName() const { return m_icon; }

protected:
    QColor stateColour() const override
    {
        // The close button's hover fill is the failure colour at 15 % opacity instead of the usual
        // hover ink.
        const QColor full = m_danger ? Theme::alpha(Theme::stateFailed, 0.15) : Theme::inkHover;
        return underMouse() ? full : Theme::alpha(full, 0);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintBackground(p, Theme::radiusControl);
        // The danger button's icon stays in the failure colour at all times; the other icons
        // brighten only while isHot reports true.
        const QColor colour = m_danger ? Theme::stateFailed : isHot() ? Theme::inkText : Theme::inkDim;
        // Centres the 14 px icon in the 32 x 28 button: (32 - 14) / 2 = 9 px across and (28 - 14)
        // / 2 = 7 px down.
        const QRectF box((width() - buttonIcon) / 2.0, (height() - buttonIcon) / 2.0, buttonIcon, buttonIcon);
        Icons::paint(p, box, m_icon, colour);
    }

private:
    QString m_icon;
    bool m_danger;
};

TitleBar::TitleBar(QWidget* parent) : Panel(Fill::InkPanel, Edge::Bottom, parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(Theme::titleBarHeight);
    WindowEvents::markDragArea(this);

    auto* row = new QHBoxLayout(this);
    // Only the right end is inset, so the close button sits endInset from the edge while the brand
    // block starts flush at the left.
    row->setContentsMargins(0, 0, endInset, 0);
    row->setSpacing(0);

    // The program icon and the name, in a block of exactly 76 px.
    m_brand = new QWidget(this);
    m_brand->setObjectName(QStringLiteral("brand"));
    m_brand->setFixedWidth(brandWidth);
    WindowEvents::markDragArea(m_brand);
    auto* brandRow = new QHBoxLayout(m_brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(markGap);
    m_mark = new QLabel(m_brand);
    m_mark->setObjectName(QStringLiteral("mark"));
    m_mark->setFixedSize(markSize, markSize);
    WindowEvents::markDragArea(m_mark);
    // Equal stretches on both sides centre the mark and the name inside the fixed 76 px block.
    brandRow->addStretch(1);
    brandRow->addWidget(m_mark);
    brandRow->addWidget(dragLabel(programName, nameFont(), Theme::inkText, m_brand));
    brandRow->addStretch(1);
    row->addWidget(m_brand);

    auto* version =
        dragLabel(QStringLiteral("v1.4.0-Beta"), Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this);
    version->setObjectName(QStringLiteral("version"));
    // Set off from the name and from the menus; the block itself stays 76 px.
    version->setContentsMargins(versionGap, 0, versionGap, 0);
    row->addWidget(version);

    m_menuBar = new QWidget(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    WindowEvents::markDragArea(m_menuBar);
    auto* menuRow = new QHBoxLayout(m_menuBar);
    menuRow->setContentsMargins(0, 0, 0, 0);
    menuRow->setSpacing(0);
    row->addWidget(m_menuBar);
    // This stretch after the menu bar pushes the four buttons to the right end.
    row->addStretch(1);

    m_palette = new WindowButton(QStringLiteral("palette"), QStringLiteral("command"),
                                 QStringLiteral("命令面板 Command Palette (Ctrl+K)"), false, this);
    m_minimize = new WindowButton(QStringLiteral("minimize"), QStringLiteral("minimize"),
                                  QStringLiteral("最小化 Minimize"), false, this);
    m_maximize = new WindowButton(QStringLiteral("maximize"), QStringLiteral("maximize"),
                                  QStringLiteral("最大化 Maximize"), false, this);
    m_close = new WindowButton(QStringLiteral("close"), QStringLiteral("cross"), QStringLiteral("关闭 Close"),
                               true, this);
    // The buttons are added in this order, which leaves the close button rightmost.
    for (QAbstractButton* b : {m_palette, m_minimize, m_maximize, m_close})
        row->addWidget(b);

    connect(m_palette, &QAbstractButton::clicked, this, &TitleBar::paletteRequested);
    connect(m_minimize, &QAbstractButton::clicked, this, &TitleBar::minimizeRequested);
    connect(m_maximize, &QAbstractButton::clicked, this, [this] {
        // The button keeps its own idea of the window state; it does not ask the host.
        m_maximized = !m_maximized;
        // The cast holds because m_maximize was created as a WindowButton. The icon shows
        // "restore" while the flag is set.
        static_cast<WindowButton*>(m_maximize)
            ->setIconName(m_maximized ? QStringLiteral("restore") : QStringLiteral("maximize"));
        Q_EMIT maximizeRequested();
    });
    connect(m_close, &QAbstractButton::clicked, this, &TitleBar::closeRequested);
    // At construction, window() may still be the bar itself; event() calls this again once the bar
    // is placed in its window.
    watchWindow();
}

void TitleBar::showProgramIcon()
{
    const QIcon icon = window()->windowIcon();
    // A window with no icon clears the mark instead of leaving the previous pixmap.
    m_mark->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(markSize, markSize));
}

bool TitleBar::event(QEvent* event)
{
    // The window may change when the bar is placed in it.
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return Panel::event(event);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only icon changes on the watched top-level window matter here; every event is still passed
    // on to Panel.
    if (watched == m_watched && event->type() == QEvent::WindowIconChange)
        showProgramIcon();
    return Panel::eventFilter(watched, event);
}

void TitleBar::watchWindow()
{
    QWidget* top = window();
    // An unchanged top-level window returns early, so the filter is never installed twice.
    if (top == m_watched)
        return;
    // m_watched is a QPointer, so if the old window has been destroyed it reads null and
    // removeEventFilter is skipped.
    if (m_watched)
        m_watched->removeEventFilter(this);
    // A bar with no parent is its own window. It is not filtered, so m_watched stays null and
    // showProgramIcon reads the bar's own icon.
    m_watched = top != this ? top : nullptr;
    if (m_watched)
        m_watched->installEventFilter(this);
    showProgramIcon();
}

void TitleBar::setMenus(std::vector<MenuBarMenu> menus)
{
    // The popup is closed before the titles go, because its closed handler indexes m_titles by
    // m_open.
    if (m_popup)
        m_popup->close();
    // Deleting each title widget also takes it out of the menu row's layout.
    for (MenuTitle* t : m_titles)
        delete t;
    m_titles.clear();
    m_menus = std::move(menus);
    auto* menuRow = static_cast<QHBoxLayout*>(m_menuBar->layout());
    for (int i = 0; i < int(m_menus.size()); ++i) {
        // Each title captures its own index. This stays valid because the whole set of titles is
        // rebuilt on every call.
        auto* title = new MenuTitle(
            m_menus[std::size_t(i)], [this, i] { hoverTitle(i); }, m_menuBar);
        connect(title, &QAbstractButton::clicked, this, [this, i] { toggleMenu(i); });
        menuRow->addWidget(title);
        m_titles.push_back(title);
    }
}

QString TitleBar::openMenuId() const
{
    // A menu is reported only when m_open is set and the popup itself says it is showing.
    if (m_open < 0 || !m_popup || !m_popup->isOpen())
        return {};
    return m_menus[std::size_t(m_open)].id;
}

QAbstractButton* TitleBar::menuButton(const QString& id) const
{
    // setMenus fills m_menus and m_titles in step, so the same index picks the button. An unknown
    // id returns nullptr.
    for (std::size_t i = 0; i < m_menus.size(); ++i) {
        if (m_menus[i].id == id)
            return m_titles[i];
    }
    return nullptr;
}

void TitleBar::toggleMenu(int index)
{
    // Clicking the title of the menu already open closes it. Any other click opens that menu or
    // switches to it.
    if (m_open == index && m_popup && m_popup->isOpen()) {
        m_popup->close();
        return;
    }
    openMenu(index);
}

void TitleBar::hoverTitle(int index)
{
    // Hovering switches menus only while another one is open, so moving over the bar with every
    // menu closed opens nothing.
    if (m_open >= 0 && m_open != index && m_popup && m_popup->isOpen())
        openMenu(index);
}

void TitleBar::openMenu(int index)
{
    QWidget* window = this->window();
    // The popup is created on first use, and again if the bar now sits in a different top-level
    // window, so it always belongs to the current window.
    if (!m_popup || m_popup->parent() != window) {
        delete m_popup;
        m_popup = new PopupMenu(window);
        m_popup->addPassThrough(m_menuBar);
        connect(m_popup, &PopupMenu::closed, this, [this] {
            // The bounds check covers an m_open left pointing past a title list that setMenus has
            // rebuilt.
            if (m_open >= 0 && m_open < int(m_titles.size()))
                m_titles[std::size_t(m_open)]->setOpen(false);
            m_open = -1;
        });
    }
    // index must be a valid title index; the callers pass the indices captured in setMenus.
    MenuTitle* title = m_titles[std::size_t(index)];
    // Below the title, at its left edge, level with the bar's lower edge.
    const QPoint at(title->mapTo(window, QPoint(0, 0)).x(), mapTo(window, QPoint(0, height())).y());
    m_popup->open(at, m_menus[std::size_t(index)].entries);
    m_open = index;
    title->setOpen(true);
}
