/*
 * Shows the skill market as a grid of cards under a header, a mode switch with a search field, and
 * category chips. The view's filter state is the mode, the category, the set of unfolded skill ids
 * and the search text. refresh restyles the switch and chips from that state, then rebuildList
 * runs filterSkills and lays out the matching cards. Cards are cached per skill id and remade only
 * when their installed, enabled or unfolded flags change. Card requests go to SkillsStore, whose
 * changed signal calls refresh again, so each store change redraws the affected cards.
 */
#include "ui/market/marketview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "assistant/skillsstore.h"
#include "ui/market/skillcard.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

namespace {

// The margin pads the view's top and sides, and also the bottom of the card grid.
constexpr int margin = 24;
constexpr int cardGap = 12;
// The first entry matches allCategories, so the first chip is the one that turns the category
// filter off.
const QStringList categories{QStringLiteral("全部"), QStringLiteral("写作"), QStringLiteral("润色"),
                             QStringLiteral("设定"), QStringLiteral("工具")};

} // namespace

// One segment of the mode switch: accent text on the soft accent when selected.
class MarketView::Segment : public HoverButton
{
public:
    // The height is fixed at 28, while the width comes from sizeHint so that it follows the label.
    Segment(const QString& text, QWidget* parent) : HoverButton(parent)
    {
        setText(text);
        setFont(Theme::interfaceFont(Theme::textLabel));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        refresh();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        refresh();
    }
    // updateGeometry makes the layout ask for sizeHint again, because the installed label grows
    // and shrinks with the count.
    void setLabel(const QString& text)
    {
        setText(text);
        updateGeometry();
        update();
    }
    // The text is measured trimmed, as it is drawn, so the trailing space in the installed label
    // adds no width.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text().trimmed()) + 24, 28};
    }

protected:
    // Selection wins over hover; an idle, unselected segment is transparent, so the panel shows
    // through.
    QColor stateColour() const override
    {
        if (m_selected)
            return Theme::accentSoft;
        return underMouse() ? Theme::inkHover : QColor(Qt::transparent);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintBackground(p, Theme::radiusControl);
        p.setFont(font());
        p.setPen(m_selected ? Theme::accent : Theme::inkDim);
        p.drawText(rect(), Qt::AlignCenter, text().trimmed());
    }

private:
    bool m_selected = false;
};

// A category chip: a pill, accent when selected.
class MarketView::Chip : public HoverButton
{
public:
    // The object name is the category text, so the chip can be found by its category; the fixed
    // size is the text width plus 24 by 24.
    Chip(const QString& text, QWidget* parent) : HoverButton(parent)
    {
        setText(text);
        setObjectName(text);
        setFont(Theme::interfaceFont(Theme::textCaption));
        setCursor(Qt::PointingHandCursor);
        const QFontMetrics fm(font());
        setFixedSize(fm.horizontalAdvance(text) + 24, 24);
        refresh();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        refresh();
    }

protected:
    QColor stateColour() const override
    {
        if (m_selected)
            return Theme::accentSoft;
        return underMouse() ? Theme::inkHover : Theme::inkPanel;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel pen on pixel centres, so the border is not
        // clipped at the widget edge; a radius of half the height gives round pill ends.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_selected ? Theme::alpha(Theme::accent, 0.5) : Theme::inkBorder);
        p.setBrush(colour());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(font());
        p.setPen(m_selected ? Theme::accent : Theme::inkDim);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected = false;
};

MarketView::MarketView(SkillsStore& skills, QWidget* parent)
    : Panel(Fill::InkBg, Edge::None, parent), m_skills(skills)
{
    setObjectName(QStringLiteral("extensionsView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(margin, margin, margin, 0);
    v->setSpacing(14);

    // Header.
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(
        makeLabel(QStringLiteral("扩展广场"), Theme::interfaceFont(Theme::textLg, 600), Theme::inkText, this),
        0, Qt::AlignBaseline);
    title->addWidget(makeLabel(QStringLiteral("Extensions · Skill 市场"),
                               Theme::interfaceFont(Theme::textCaption), Theme::inkFaint, this),
                     0, Qt::AlignBaseline);
    title->addStretch(1);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addLayout(title);
    auto* intro = makeLabel(
        QStringLiteral("安装技能来扩展 AI 的能力，已启用的技能会在每次对话时注入，让 AI 按该技能工作。"),
        Theme::interfaceFont(Theme::textCaption), Theme::inkDim, this);
    intro->setWordWrap(true);
    header->addWidget(intro);
    v->addLayout(header);

    // Mode switch and search.
    auto* modes = new QHBoxLayout;
    modes->setSpacing(4);
    m_marketMode = new Segment(QStringLiteral("广场 Market"), this);
    m_marketMode->setObjectName(QStringLiteral("marketMode"));
    m_installedMode = new Segment(QStringLiteral("已安装 "), this);
    m_installedMode->setObjectName(QStringLiteral("installedMode"));
    modes->addWidget(m_marketMode);
    modes->addWidget(m_installedMode);
    modes->addStretch(1);
    m_search = new TextField(this);
    m_search->setObjectName(QStringLiteral("search"));
    // The fixed width adds the field's ring width on both sides, so the text area itself is
    // searchWidth wide.
    m_search->setFixedWidth(searchWidth + 2 * TextField::ringWidth);
    m_search->setPlaceholderText(QStringLiteral("搜索技能 Search skills"));
    m_search->addAction(Icons::icon(QStringLiteral("magnifier"), 14, Theme::inkFaint),
                        QLineEdit::LeadingPosition);
    modes->addWidget(m_search);
    v->addLayout(modes);

    // Category chips.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& category : categories) {
        auto* chip = new Chip(category, this);
        // The category is captured by value. refresh both restyles the chips and rebuilds the
        // list.
        connect(chip, &QAbstractButton::clicked, this, [this, category] {
            m_category = category;
            refresh();
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    v->addLayout(chips);

    // The list, or the empty text.
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_grid = new QGridLayout(m_list);
    m_grid->setContentsMargins(0, 0, 0, margin);
    m_grid->setSpacing(cardGap);
    // Cards stand at the top; the rows below them take what is left.
    m_grid->setRowStretch(int(skillCatalogue().size()), 1);
    m_scroll->setWidget(m_list);
    v->addWidget(m_scroll, 1);
    // The empty widget and the scroll area share the remaining space; rebuildList shows exactly
    // one of them.
    m_empty = new QWidget(this);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(10);
    empty->addStretch(1);
    auto* brain = new QLabel(m_empty);
    brain->setPixmap(Icons::pixmap(QStringLiteral("brain"), 32, Theme::inkFaint));
    empty->addWidget(brain, 0, Qt::AlignHCenter);
    m_emptyText = makeLabel({}, Theme::interfaceFont(Theme::textLabel), Theme::inkFaint, m_empty);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    empty->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    empty->addStretch(2);
    v->addWidget(m_empty, 1);

    connect(m_marketMode, &QAbstractButton::clicked, this, [this] {
        m_mode = MarketMode::Market;
        refresh();
    });
    connect(m_installedMode, &QAbstractButton::clicked, this, [this] {
        m_mode = MarketMode::Installed;
        refresh();
    });
    // Typing only changes which cards match, so it skips refresh's restyling of the buttons and
    // chips.
    connect(m_search, &QLineEdit::textChanged, this, &MarketView::rebuildList);
    // A store change can alter the installed count on the segment and each card's flags, so it
    // takes the full refresh.
    connect(&m_skills, &SkillsStore::changed, this, &MarketView::refresh);
    refresh();
}

QAbstractButton* MarketView::modeButton(MarketMode mode) const
{
    return mode == MarketMode::Market ? static_cast<QAbstractButton*>(m_marketMode) : m_installedMode;
}

QAbstractButton* MarketView::categoryChip(const QString& category) const
{
    for (Chip* chip : m_chips)
        if (chip->text() == category)
            return chip;
    return nullptr;
}

// Only the cards currently laid out are searched, so a cached but filtered-out card yields
// nullptr.
SkillCard* MarketView::card(const QString& skillId) const
{
    for (SkillCard* card : m_cards)
        if (card->skillId() == skillId)
            return card;
    return nullptr;
}

QString MarketView::emptyText() const
{
    // isVisibleTo(this) asks about visibility relative to the view itself, so the answer holds
    // even while the view is hidden.
    return m_empty->isVisibleTo(this) ? m_emptyText->text() : QString();
}

void MarketView::showEvent(QShowEvent* event)
{
    Panel::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored; only a show the application asks for resets the filters.
    if (!event->spontaneous())
        startAfresh();
}

void MarketView::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    if (wantedColumns() != m_columns)
        rebuildList();
}

int MarketView::wantedColumns() const
{
    // The column count follows the window's width rather than the panel's.
    return window()->width() >= twoColumnWidth ? 2 : 1;
}

void MarketView::startAfresh()
{
    m_mode = MarketMode::Market;
    m_category = allCategories;
    // Dropping the unfolded ids makes each unfolded cached card fail its flag check, so it is
    // remade folded.
    m_unfolded.clear();
    {
        // The blocker stops textChanged from rebuilding the list here, since refresh rebuilds it
        // just after.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    refresh();
}

void MarketView::refresh()
{
    const qsizetype installed = m_skills.state().installed.size();
    m_installedMode->setLabel(installed > 0 ? QStringLiteral("已安装 (%1)").arg(installed)
                                            : QStringLiteral("已安装 "));
    m_marketMode->setSelected(m_mode == MarketMode::Market);
    m_installedMode->setSelected(m_mode == MarketMode::Installed);
    for (Chip* chip : m_chips)
        chip->setSelected(chip->text() == m_category);
    rebuildList();
}

void MarketView::rebuildList()
{
    const SkillsState& state = m_skills.state();
    const QList<Skill> shown =
        filterSkills(skillCatalogue(), state.installed, m_mode, m_category, m_search->text());
    m_columns = wantedColumns();

    // Old cards leave the grid and are hidden but stay in m_made, so an unchanged skill reuses its
    // widget.
    for (SkillCard* card : std::as_const(m_cards)) {
        m_grid->removeWidget(card);
        card->hide();
    }
    m_cards.clear();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Skill& skill = shown[i];
        const bool installed = state.installed.contains(skill.id);
        const bool enabled = state.enabled.contains(skill.id);
        const bool unfolded = m_unfolded.contains(skill.id);
        // The key is three digits, one per flag; for example, installed, not enabled and unfolded
        // gives "101".
        const QString shows =
            QStringLiteral("%1%2%3").arg(int(installed)).arg(int(enabled)).arg(int(unfolded));
        CachedCard& made = m_made[skill.id];
        if (!made.card || made.shows != shows) {
            // The old card may hold the button whose click led here: it goes later.
            if (made.card)
                made.card->deleteLater();
            made = {makeCard(skill, installed, enabled, unfolded), shows};
        }
        // Cards fill row by row; for example, index 5 with 2 columns lands at row 2, column 1.
        m_grid->addWidget(made.card, int(i / m_columns), int(i % m_columns), Qt::AlignTop);
        made.card->show();
        m_cards.append(made.card);
    }
    // There are at most two columns; the second gets no stretch when unused, so a single column
    // takes the full width.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);

    const bool empty = shown.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    // The empty text depends only on the mode, not on the category or the query.
    m_emptyText->setText(m_mode == MarketMode::Installed ? QStringLiteral("还没有安装任何技能")
                                                         : QStringLiteral("没有匹配的技能"));
}

SkillCard* MarketView::makeCard(const Skill& skill, bool installed, bool enabled, bool unfolded)
{
    // Cards are children of the list widget, so they survive being removed from the grid and can
    // be shown again from the cache.
    auto* card = new SkillCard(skill, installed, enabled, unfolded, m_list);
    // Install, uninstall and enable requests go straight to the store. Its changed signal then
    // rebuilds the list, and the card's new flags make it be remade.
    connect(card, &SkillCard::installRequested, &m_skills, &SkillsStore::install);
    connect(card, &SkillCard::uninstallRequested, &m_skills, &SkillsStore::uninstall);
    connect(card, &SkillCard::enableRequested, &m_skills, &SkillsStore::setEnabled);
    connect(card, &SkillCard::usageToggled, this, [this](const QString& id) {
        // remove returns false when the id was not unfolded, so this toggles the id's membership
        // in the set. The rebuild then remakes just that card with the other unfolded flag.
        if (!m_unfolded.remove(id))
            m_unfolded.insert(id);
        rebuildList();
    });
    return card;
}
