#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include "ui/market/marketfilter.h"
#include "ui/shared/panel.h"

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class SkillCard;
class SkillsStore;

// The "extensions" view: the skill market. The author browses, searches and
// filters the catalogue, installs and uninstalls skills and enables installed
// ones. Its own state (query, category, mode, unfolded cards) starts afresh
// each time the view is shown.
class MarketView : public Panel
{
    Q_OBJECT
public:
    // From this window width on, the cards stand in two columns.
    static constexpr int twoColumnWidth = 1280;
    static constexpr int searchWidth = 256;

    explicit MarketView(SkillsStore& skills, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* modeButton(MarketMode mode) const;
    QAbstractButton* categoryChip(const QString& category) const;
    QList<SkillCard*> cards() const { return m_cards; }
    SkillCard* card(const QString& skillId) const;
    int columns() const { return m_columns; }
    // The empty list's text, empty while cards are shown.
    QString emptyText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Segment;
    class Chip;

    void startAfresh();
    void refresh();
    void rebuildList();
    int wantedColumns() const;
    SkillCard* makeCard(const Skill& skill, bool installed, bool enabled, bool unfolded);

    SkillsStore& m_skills;
    MarketMode m_mode = MarketMode::Market;
    QString m_category = allCategories;
    QSet<QString> m_unfolded;
    int m_columns = 1;

    Segment* m_marketMode;
    Segment* m_installedMode;
    QLineEdit* m_search;
    QList<Chip*> m_chips;
    QScrollArea* m_scroll;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QList<SkillCard*> m_cards; // shown, in list order
    QWidget* m_list;
    QGridLayout* m_grid;
    // Every card made so far, by skill id, with the state it shows; a card is
    // made again only when that state changes, so typing a query only moves cards.
    struct CachedCard
    {
        SkillCard* card = nullptr;
        QString shows;
    };
    QHash<QString, CachedCard> m_made;
};
