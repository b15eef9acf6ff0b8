#include "ui/frame/titlebar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/frame/dragarea.h"
#include "ui/shared/icons.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/theme.h"
#include "ui/shared/thememotion.h"

namespace {

constexpr int brandWidth = 76;
constexpr int markSize = 16;
constexpr int titleHeight = 28;
constexpr int titlePadding = 8;
constexpr int buttonWidth = 32;
constexpr int buttonHeight = 28;
constexpr int buttonIcon = 14;

QLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    Theme::setTextColor(label, colour);
    DragArea::markDragArea(label);
    return label;
}

} // namespace

// A menu-bar title: Chinese label, a space, the English label in faint type.
class TitleBar::MenuTitle : public QAbstractButton
{
public:
    MenuTitle(const MenuBarMenu& menu, std::function<void()> onHover, QWidget* parent)
        : QAbstractButton(parent), m_cn(menu.cn), m_en(menu.en), m_onHover(std::move(onHover)),
          m_bg(new ColorTransition(
              Theme::alpha(Theme::inkHover, 0), [this] { update(); }, this))
    {
        setObjectName(menu.id);
        setFont(Theme::interfaceFont(Theme::textLabel));
        setFixedHeight(titleHeight);
        const QFontMetrics fm(font());
        setFixedWidth(2 * titlePadding + fm.horizontalAdvance(m_cn + QLatin1Char(' ') + m_en));
    }
    void setOpen(bool open)
    {
        m_isOpen = open;
        refresh();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), Theme::radiusControl, Theme::radiusControl);
        p.fillPath(bg, m_bg->value());
        const QRect text = rect().adjusted(titlePadding, 0, -titlePadding, 0);
        p.setPen(m_isOpen || underMouse() ? Theme::inkText : Theme::inkDim);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_cn);
        p.setPen(Theme::inkFaint);
        p.drawText(text.adjusted(fontMetrics().horizontalAdvance(m_cn + QLatin1Char(' ')), 0, 0, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, m_en);
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        refresh();
        m_onHover();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        refresh();
    }

private:
    void refresh()
    {
        m_bg->animateTo(m_isOpen       ? Theme::inkActive
                        : underMouse() ? Theme::inkHover
                                       : Theme::alpha(Theme::inkHover, 0));
        update();
    }

    QString m_cn;
    QString m_en;
    std::function<void()> m_onHover;
    ColorTransition* m_bg;
    bool m_isOpen = false;
};

// One of the four buttons at the right end.
class TitleBar::WindowButton : public QAbstractButton
{
public:
    WindowButton(const QString& name, const QString& icon, const QString& tooltip, bool danger,
                 QWidget* parent)
        : QAbstractButton(parent), m_icon(icon), m_danger(danger),
          m_bg(new ColorTransition(
              hoverColour(false), [this] { update(); }, this))
    {
        setObjectName(name);
        setToolTip(tooltip);
        setFixedSize(buttonWidth, buttonHeight);
        setFocusPolicy(Qt::NoFocus);
    }
    void setIconName(const QString& icon)
    {
        m_icon = icon;
        update();
    }
    QString iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse() || isDown();
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), Theme::radiusControl, Theme::radiusControl);
        p.fillPath(bg, m_bg->value());
        const QColor colour = m_danger ? Theme::stateFailed : hot ? Theme::inkText : Theme::inkDim;
        const QRectF box((width() - buttonIcon) / 2.0, (height() - buttonIcon) / 2.0, buttonIcon, buttonIcon);
        Icons::paint(p, box, m_icon, colour);
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        m_bg->animateTo(hoverColour(true));
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        m_bg->animateTo(hoverColour(false));
        update();
    }

private:
    QColor hoverColour(bool hot) const
    {
        const QColor full = m_danger ? Theme::alpha(Theme::stateFailed, 0.15) : Theme::inkHover;
        return hot ? full : Theme::alpha(full, 0);
    }

    QString m_icon;
    bool m_danger;
    ColorTransition* m_bg;
};

TitleBar::TitleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(Theme::titleBarHeight);
    DragArea::markDragArea(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);

    auto* brand = new QWidget(this);
    brand->setObjectName(QStringLiteral("brand"));
    brand->setMinimumWidth(brandWidth);
    DragArea::markDragArea(brand);
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(12, 0, 8, 0);
    brandRow->setSpacing(6);
    auto* mark = new QLabel(brand);
    mark->setFixedSize(markSize, markSize);
    mark->setPixmap(Icons::pixmap(QStringLiteral("feather"), markSize, Theme::accent));
    DragArea::markDragArea(mark);
    brandRow->addWidget(mark);
    brandRow->addWidget(makeLabel(brand, QStringLiteral("ZENTORA"),
                                  Theme::interfaceFont(Theme::textLabel, 700, Theme::spacingWide),
                                  Theme::inkText));
    row->addWidget(brand);

    auto* version =
        makeLabel(this, QStringLiteral("v1.4.0-Beta"), Theme::interfaceFont(Theme::textSm), Theme::inkFaint);
    version->setObjectName(QStringLiteral("version"));
    version->setContentsMargins(0, 0, 8, 0);
    row->addWidget(version);

    m_menuBar = new QWidget(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    DragArea::markDragArea(m_menuBar);
    auto* menuRow = new QHBoxLayout(m_menuBar);
    menuRow->setContentsMargins(0, 0, 0, 0);
    menuRow->setSpacing(0);
    row->addWidget(m_menuBar);
    row->addStretch(1);

    m_palette = new WindowButton(QStringLiteral("palette"), QStringLiteral("command"),
                                 QStringLiteral("命令面板 Command Palette (Ctrl+K)"), false, this);
    m_minimize = new WindowButton(QStringLiteral("minimize"), QStringLiteral("minimize"),
                                  QStringLiteral("最小化 Minimize"), false, this);
    m_maximize = new WindowButton(QStringLiteral("maximize"), QStringLiteral("maximize"),
                                  QStringLiteral("最大化 Maximize"), false, this);
    m_close = new WindowButton(QStringLiteral("close"), QStringLiteral("cross"), QStringLiteral("关闭 Close"),
                               true, this);
    for (QAbstractButton* b : {m_palette, m_minimize, m_maximize, m_close})
        row->addWidget(b);

    connect(m_palette, &QAbstractButton::clicked, this, &TitleBar::paletteRequested);
    connect(m_minimize, &QAbstractButton::clicked, this, &TitleBar::minimizeRequested);
    connect(m_maximize, &QAbstractButton::clicked, this, [this] {
        // The button keeps its own idea of the window state; it does not ask the host.
        m_maximized = !m_maximized;
        static_cast<WindowButton*>(m_maximize)
            ->setIconName(m_maximized ? QStringLiteral("restore") : QStringLiteral("maximize"));
        Q_EMIT maximizeRequested();
    });
    connect(m_close, &QAbstractButton::clicked, this, &TitleBar::closeRequested);
}

void TitleBar::setMenus(std::vector<MenuBarMenu> menus)
{
    if (m_popup)
        m_popup->close();
    for (MenuTitle* t : m_titles)
        delete t;
    m_titles.clear();
    m_menus = std::move(menus);
    auto* menuRow = static_cast<QHBoxLayout*>(m_menuBar->layout());
    for (int i = 0; i < int(m_menus.size()); ++i) {
        auto* title = new MenuTitle(
            m_menus[std::size_t(i)], [this, i] { hoverTitle(i); }, m_menuBar);
        connect(title, &QAbstractButton::clicked, this, [this, i] { toggleMenu(i); });
        menuRow->addWidget(title);
        m_titles.push_back(title);
    }
}

QString TitleBar::openMenuId() const
{
    if (m_open < 0 || !m_popup || !m_popup->isOpen())
        return {};
    return m_menus[std::size_t(m_open)].id;
}

QAbstractButton* TitleBar::menuButton(const QString& id) const
{
    for (std::size_t i = 0; i < m_menus.size(); ++i) {
        if (m_menus[i].id == id)
            return m_titles[i];
    }
    return nullptr;
}

void TitleBar::toggleMenu(int index)
{
    if (m_open == index && m_popup && m_popup->isOpen()) {
        m_popup->close();
        return;
    }
    openMenu(index);
}

void TitleBar::hoverTitle(int index)
{
    if (m_open >= 0 && m_open != index && m_popup && m_popup->isOpen())
        openMenu(index);
}

void TitleBar::openMenu(int index)
{
    QWidget* window = this->window();
    if (!m_popup || m_popup->parent() != window) {
        delete m_popup;
        m_popup = new PopupMenu(window);
        m_popup->addPassThrough(m_menuBar);
        connect(m_popup, &PopupMenu::closed, this, [this] {
            if (m_open >= 0 && m_open < int(m_titles.size()))
                m_titles[std::size_t(m_open)]->setOpen(false);
            m_open = -1;
        });
    }
    MenuTitle* title = m_titles[std::size_t(index)];
    // Below the title, at its left edge, level with the bar's lower edge.
    const QPoint at(title->mapTo(window, QPoint(0, 0)).x(), mapTo(window, QPoint(0, height())).y());
    m_popup->open(at, m_menus[std::size_t(index)].entries);
    m_open = index;
    title->setOpen(true);
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::inkPanel);
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::inkBorder);
}
