/*
 * Builds the start screen: a fixed-width column, centred inside a scroll area, holding the mark,
 * name and motto, the new-book and open-folder buttons, and the recent-workspaces list. Button
 * clicks become the screen's signals: newBookRequested, openFolderRequested, and recentChosen
 * carrying the book id. setRecent replaces the whole list on each call and shows the dashed hint
 * only when the list is empty. resizeEvent narrows the column so it never exceeds the window width
 * less the canvas insets.
 */
#include "ui/frame/welcomescreen.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/shared/card.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

// Preferred column width; resizeEvent shrinks the column below this when the window is narrow.
constexpr int columnWidth = 520;
constexpr int gap = 24;
constexpr int markSize = 32;
constexpr int actionHeight = 40;
constexpr int recentHeight = 48;
constexpr int glyphSize = 16;
// Left and right canvas margin, which resizeEvent also subtracts twice from the window width.
constexpr int canvasInset = 16;

} // namespace

// " 新建作品 New Book" and " 打开文件夹 Open Folder": a card whose fill follows the pointer.
class WelcomeScreen::ActionButton : public HoverButton
{
public:
    ActionButton(const QString& icon, const QString& text, bool primary, QWidget* parent)
        : HoverButton(parent), m_icon(icon), m_primary(primary)
    {
        setText(text);
        setFont(Theme::interfaceFont(Theme::textBase, primary ? 700 : 400));
        setFixedHeight(actionHeight);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        refresh();
    }

protected:
    QColor stateColour() const override
    {
        // The primary card deepens its accent fill under the pointer; the other card switches
        // between panel ink and hover ink.
        if (m_primary)
            return underMouse() ? Theme::alpha(Theme::accent, 0.2) : Theme::accentSoft;
        return underMouse() ? Theme::inkHover : Theme::inkPanel;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor border = m_primary ? Theme::accent : isHot() ? Theme::inkActive : Theme::inkBorder;
        paintCard(p, QRectF(rect()), colour(), border);

        const QFontMetrics fm(font());
        // Icon and text are centred together as one block whose width is the glyph plus the text
        // advance. The leading space in each label string serves as the gap after the glyph.
        const int total = glyphSize + fm.horizontalAdvance(text());
        // For example, a 248 px button with 90 px of text gives x = (248 - 106) / 2 = 71.
        const int x = (width() - total) / 2;
        Icons::paint(p, QRectF(x, (height() - glyphSize) / 2.0, glyphSize, glyphSize), m_icon,
                     m_primary ? Theme::accent : Theme::inkDim);
        p.setPen(m_primary ? Theme::accent : Theme::inkText);
        // The text box starts right after the glyph and runs to the right edge; vertical centring
        // uses the full height.
        p.drawText(QRect(x + glyphSize, 0, width() - x - glyphSize, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_icon;
    bool m_primary;
};

// One recent book: folder icon, title over path, both elided.
class WelcomeScreen::RecentButton : public HoverButton
{
public:
    RecentButton(const RecentBook& book, QWidget* parent) : HoverButton(parent), m_book(book)
    {
        // The book id doubles as the object name. The full path goes in the tooltip because the
        // painted path may be elided.
        setObjectName(book.id);
        setFixedHeight(recentHeight);
        setCursor(Qt::PointingHandCursor);
        setToolTip(book.path);
        refresh();
    }
    QString id() const { return m_book.id; }

protected:
    QColor stateColour() const override { return underMouse() ? Theme::inkHover : Theme::inkPanel; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = isHot();
        paintCard(p, QRectF(rect()), colour(), hot ? Theme::inkActive : Theme::inkBorder);

        const int left = 14;
        Icons::paint(p, QRectF(left, (height() - glyphSize) / 2.0, glyphSize, glyphSize),
                     QStringLiteral("folder"), hot ? Theme::accent : Theme::inkDim);
        const int textX = left + glyphSize + 12;
        // There are 14 px of padding at each end, so the text starts at 14 + 16 + 12 = 42 px.
        const int textWidth = width() - textX - 14;
        const QFont titleFont = Theme::interfaceFont(Theme::textLabel);
        const QFont pathFont = Theme::interfaceFont(Theme::textSm);
        const QFontMetrics tm(titleFont);
        const QFontMetrics pm(pathFont);
        // Title and path form one block with a 2 px gap between them, centred vertically in the 48
        // px card.
        const int block = tm.height() + 2 + pm.height();
        const int top = (height() - block) / 2;
        p.setFont(titleFont);
        p.setPen(Theme::inkText);
        // Title and path are each elided at the right to the same text width, so a long path never
        // runs under the card's border.
        p.drawText(QRect(textX, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(m_book.title, Qt::ElideRight, textWidth));
        p.setFont(pathFont);
        p.setPen(Theme::inkFaint);
        p.drawText(QRect(textX, top + tm.height() + 2, textWidth, pm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, pm.elidedText(m_book.path, Qt::ElideRight, textWidth));
    }

private:
    RecentBook m_book;
};

// The dashed box shown while the recent list is empty.
class WelcomeScreen::DashedHint : public QWidget
{
public:
    explicit DashedHint(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* text = new QLabel(this);
        // Rich text lets the file name carry its own monospace family and colour inside a span.
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setFont(Theme::interfaceFont(Theme::textCaption));
        Theme::setTextColor(text, Theme::inkFaint);
        // Double quotes in the family list are swapped for single quotes, because the list is
        // placed inside a double-quoted style attribute.
        text->setText(
            QStringLiteral(
                "还没有项目。每部作品对应磁盘上的一个文件夹，数据保存在文件夹内的<span style=\"font-family: "
                "%1; color: %2;\">.zentora/project.json</span>中。")
                .arg(Theme::cssFamilies(Theme::monospaceFamilies())
                         .replace(QLatin1Char('"'), QLatin1Char('\'')),
                     Theme::css(Theme::inkDim)));
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::inkBorder, 1, Qt::DashLine);
        // The dash is 4 px with a 3 px gap. The half-pixel inset keeps the 1 px line inside the
        // widget on whole pixels.
        pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::radiusCard,
                          Theme::radiusCard);
    }
};

WelcomeScreen::WelcomeScreen(QWidget* parent) : Panel(Fill::InkBg, Edge::None, parent)
{
    setObjectName(QStringLiteral("welcomeScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Resizable, so the canvas fills the viewport and the grid can centre the column. Horizontal
    // scrolling is off because the column shrinks instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* canvas = new QWidget(scroll);
    // Neither the canvas nor the viewport fills its own background, so the panel's fill shows
    // behind the column.
    canvas->setAutoFillBackground(false);
    auto* centre = new QGridLayout(canvas);
    centre->setContentsMargins(canvasInset, gap, canvasInset, gap);
    m_column = new QWidget(canvas);
    m_column->setFixedWidth(columnWidth);
    // A single grid cell with AlignCenter centres the column both ways while the canvas is larger
    // than it.
    centre->addWidget(m_column, 0, 0, Qt::AlignCenter);
    scroll->setWidget(canvas);
    scroll->viewport()->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);

    // Mark, name and motto.
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* mark = new QLabel(m_column);
    mark->setFixedSize(markSize, markSize);
    mark->setPixmap(Icons::pixmap(QStringLiteral("feather"), markSize, Theme::accent));
    head->addWidget(mark);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(makeLabel(QStringLiteral("ZENTORA"),
                               Theme::interfaceFont(Theme::textHero, 700, Theme::spacingWide), Theme::inkText,
                               m_column));
    names->addWidget(makeLabel(QStringLiteral("AI 写作工作台 · 以文件夹为作品工作区"),
                               Theme::interfaceFont(Theme::textCaption), Theme::inkFaint, m_column));
    head->addLayout(names);
    head->addStretch(1);
    column->addLayout(head);

    // Create and open.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    auto* newBook =
        new ActionButton(QStringLiteral("plus"), QStringLiteral(" 新建作品 New Book"), true, m_column);
    newBook->setObjectName(QStringLiteral("newBook"));
    auto* openFolder = new ActionButton(QStringLiteral("folder-open"),
                                        QStringLiteral(" 打开文件夹 Open Folder"), false, m_column);
    openFolder->setObjectName(QStringLiteral("openFolder"));
    connect(newBook, &QAbstractButton::clicked, this, &WelcomeScreen::newBookRequested);
    connect(openFolder, &QAbstractButton::clicked, this, &WelcomeScreen::openFolderRequested);
    actions->addWidget(newBook, 1);
    actions->addWidget(openFolder, 1);
    column->addLayout(actions);
    // Kept as members after they are wired up; m_column owns both as their parent.
    m_newBook = newBook;
    m_openFolder = openFolder;

    // Recent books.
    auto* recent = new QVBoxLayout;
    recent->setSpacing(8);
    recent->addWidget(makeLabel(QStringLiteral("最近工作区 RECENT WORKSPACES"),
                                Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWidest),
                                Theme::inkFaint, m_column));
    // The hint sits above the list layout, and only one of the two has content at a time.
    m_emptyHint = new DashedHint(m_column);
    recent->addWidget(m_emptyHint);
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    recent->addLayout(m_list);
    column->addLayout(recent);

    // Starts with an empty list, so the dashed hint shows until setRecent receives books.
    setRecent({});
}

void WelcomeScreen::setRecent(const QList<RecentBook>& books)
{
    // Deleting the old buttons also takes them out of m_list; the new ones are then added in the
    // order given.
    qDeleteAll(m_recent);
    m_recent.clear();
    for (const RecentBook& book : books) {
        auto* button = new RecentButton(book, m_column);
        const QString id = book.id;
        // The id is copied into the lambda, so the signal still carries it after the books list is
        // gone.
        connect(button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT recentChosen(id); });
        m_list->addWidget(button);
        m_recent.append(button);
    }
    // An empty list shows only the hint; any books hide it.
    m_emptyHint->setVisible(books.isEmpty());
}

QList<QWidget*> WelcomeScreen::recentButtons() const
{
    // Returns the current buttons in the order passed to setRecent.
    return m_recent;
}

// Example: a 400 px wide screen gives min(520, 400 - 32) = 368 px. The outer max(0, …) keeps a
// window narrower than 32 px from producing a negative width.
void WelcomeScreen::resizeEvent(QResizeEvent*)
{
    // 520 px, never wider than the window (less the canvas margins).
    m_column->setFixedWidth(std::max(0, std::min(columnWidth, width() - 2 * canvasInset)));
}
