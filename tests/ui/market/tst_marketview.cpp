/*
 * Tests the skill market view against a SkillsStore backed by a LocalStorage file in a fresh
 * temporary folder for each test function. init builds the storage, the store, a host window and
 * the view sized to that window, then waits for the window to be exposed; cleanup tears them down
 * in reverse order. Each test drives the view through its category chips, search field, mode
 * buttons and card buttons, then compares the shown card ids, the empty text and the store's
 * state. After every change the tests look a card up again through the view instead of keeping an
 * older pointer.
 */
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "assistant/skillsstore.h"
#include "host/localstorage.h"
#include "ui/market/marketview.h"
#include "ui/market/skillcard.h"

// The market over a real skills store kept in a temporary local storage file.
class TestMarketView : public QObject
{
    Q_OBJECT

private:
    // Recreated in init, so install state written by one test never reaches the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<SkillsStore> m_skills;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child and destroyed with it, so it is never deleted on its own.
    MarketView* m_view = nullptr;

    QStringList shownIds() const
    {
        // Ids come in the order the view lists its cards, so every comparison also checks order.
        QStringList ids;
        for (SkillCard* card : m_view->cards())
            ids.append(card->skillId());
        return ids;
    }
    // Typed as an input method commits Chinese text, or key by key.
    static void type(QLineEdit* field, const QString& text)
    {
        // An empty string counts as ASCII and goes to keyClicks, which then types nothing.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii) {
            QTest::keyClicks(field, text);
            return;
        }
        // Key clicks cannot produce Chinese characters, so a string holding any character at or
        // above 128 is committed at once as one input method commit.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(field, &commit);
    }
    void click(QAbstractButton* button)
    {
        // A failed QVERIFY here returns only from click and marks the test failed; the caller goes
        // on.
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_storage = std::make_unique<LocalStorage>(m_dir->filePath(QStringLiteral("local.json")));
        m_skills = std::make_unique<SkillsStore>(*m_storage);
        m_window = std::make_unique<QWidget>();
        m_view = new MarketView(*m_skills, m_window.get());
        m_window->resize(1000, 760);
        m_view->resize(m_window->size());
        m_window->show();
        // Clicks and the column layout depend on real geometry, which exists only once the window
        // is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // Reverse of creation: the window goes first and takes the view with it, before the store
        // and storage it was built over.
        m_window.reset();
        m_skills.reset();
        m_storage.reset();
        m_dir.reset();
    }

    void filtering_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // Each row gives a chip label, a query and the expected ids in order; the first chip with
        // no query lists all six skills.
        QTest::newRow("everything") << QStringLiteral("全部") << QString()
                                    << QStringList{"continue-writing", "polish",   "character",
                                                   "outline",          "dialogue", "consistency"};
        // Surrounding spaces and upper case still find polish, so the query is expected to be
        // trimmed and matched in any case.
        QTest::newRow("English name, any case")
            << QStringLiteral("全部") << QStringLiteral("  POLISH ") << QStringList{"polish"};
        QTest::newRow("name or description")
            << QStringLiteral("全部") << QStringLiteral("人物") << QStringList{"character", "dialogue"};
        QTest::newRow("category") << QStringLiteral("设定") << QString()
                                  << QStringList{"character", "outline"};
        // Chip and query both apply: only dialogue is in that category and matches the query.
        QTest::newRow("category and query")
            << QStringLiteral("润色") << QStringLiteral("人物") << QStringList{"dialogue"};
        QTest::newRow("nothing matches")
            << QStringLiteral("工具") << QStringLiteral("polish") << QStringList{};
    }
    void filtering()
    {
        QFETCH(QString, category);
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        // The chip is clicked before typing; an empty query types nothing.
        click(m_view->categoryChip(category));
        type(m_view->searchField(), query);
        QCOMPARE(shownIds(), ids);
        // The empty text is set only when no card is shown and is an empty string otherwise.
        QCOMPARE(m_view->emptyText(), ids.isEmpty() ? QStringLiteral("没有匹配的技能") : QString());
    }

    void installEnableUninstall()
    {
        // With nothing installed the label carries no count and ends in a space.
        QCOMPARE(m_view->modeButton(MarketMode::Installed)->text(), QStringLiteral("已安装 "));
        click(m_view->card(QStringLiteral("polish"))->actionButton());
        // Installing from the card is expected to enable the skill as well.
        QCOMPARE(m_skills->state().installed, QStringList{"polish"});
        QCOMPARE(m_skills->state().enabled, QStringList{"polish"});
        SkillCard* polish = m_view->card(QStringLiteral("polish"));
        QCOMPARE(polish->actionButton()->text(), QStringLiteral("停用"));
        QVERIFY(polish->showsEnabledBadge());
        QCOMPARE(m_view->modeButton(MarketMode::Installed)->text(), QStringLiteral("已安装 (1)"));

        // On an installed card the action button toggles enabled, leaving it installed.
        click(polish->actionButton());
        QCOMPARE(m_skills->state().enabled, QStringList{});
        polish = m_view->card(QStringLiteral("polish"));
        QCOMPARE(polish->actionButton()->text(), QStringLiteral("启用"));
        QVERIFY(!polish->showsEnabledBadge());
        click(polish->actionButton());
        QCOMPARE(m_skills->state().enabled, QStringList{"polish"});

        // Uninstalling takes it out of both lists; the card offers to install again.
        click(m_view->card(QStringLiteral("polish"))->uninstallButton());
        // After uninstalling, both lists are empty, which equals a default SkillsState.
        QCOMPARE(m_skills->state(), SkillsState());
        QCOMPARE(m_view->card(QStringLiteral("polish"))->actionButton()->text(), QStringLiteral("安装"));
        // A card that is not installed has no uninstall button at all, so the accessor returns
        // null.
        QVERIFY(!m_view->card(QStringLiteral("polish"))->uninstallButton());
        QCOMPARE(m_view->modeButton(MarketMode::Installed)->text(), QStringLiteral("已安装 "));
    }

    void installedMode()
    {
        click(m_view->modeButton(MarketMode::Installed));
        QVERIFY(m_view->cards().isEmpty());
        QCOMPARE(m_view->emptyText(), QStringLiteral("还没有安装任何技能"));
        // Whatever the filters, the installed mode's empty text is its own.
        QTest::keyClicks(m_view->searchField(), QStringLiteral("zzz"));
        QCOMPARE(m_view->emptyText(), QStringLiteral("还没有安装任何技能"));
        m_view->searchField()->clear();

        // Installs go through the store directly, not the view, so the view must follow store
        // changes on its own.
        m_skills->install(QStringLiteral("dialogue"));
        m_skills->install(QStringLiteral("continue-writing"));
        m_skills->install(QStringLiteral("no-such-skill")); // stored, but shows no card
        // Cards follow the listing order seen in filtering, not install order; the unknown id gets
        // no card.
        QCOMPARE(shownIds(), (QStringList{"continue-writing", "dialogue"}));
        click(m_view->card(QStringLiteral("dialogue"))->uninstallButton());
        QCOMPARE(shownIds(), QStringList{"continue-writing"});
    }

    void usageUnfolds()
    {
        SkillCard* card = m_view->card(QStringLiteral("outline"));
        QCOMPARE(card->usageLink()->text(), QStringLiteral("使用说明"));
        // The usage box exists only while the card is unfolded and is null otherwise.
        QVERIFY(!card->usageBox());
        click(card->usageLink());
        card = m_view->card(QStringLiteral("outline"));
        QCOMPARE(card->usageLink()->text(), QStringLiteral("收起说明"));
        QVERIFY(card->usageBox());
        QCOMPARE(card->usageBox()->text(),
                 QStringLiteral("规划新书或下一卷时启用，产出层级化大纲并建议每章节字数。"));
        // Unfolded stays unfolded through a store change, and only there.
        m_skills->install(QStringLiteral("outline"));
        QVERIFY(m_view->card(QStringLiteral("outline"))->usageBox());
        QVERIFY(!m_view->card(QStringLiteral("polish"))->usageBox());
        click(m_view->card(QStringLiteral("outline"))->usageLink());
        QVERIFY(!m_view->card(QStringLiteral("outline"))->usageBox());
    }

    void showingAgainStartsAfresh()
    {
        click(m_view->card(QStringLiteral("outline"))->usageLink());
        click(m_view->modeButton(MarketMode::Installed));
        click(m_view->categoryChip(QStringLiteral("工具")));
        QTest::keyClicks(m_view->searchField(), QStringLiteral("x"));
        // Hiding and showing is expected to clear the query, return to all six skills and fold
        // every card.
        m_view->hide();
        m_view->show();
        QCOMPARE(m_view->searchField()->text(), QString());
        QCOMPARE(shownIds().size(), 6);
        QVERIFY(!m_view->card(QStringLiteral("outline"))->usageBox());
    }

    void columnsFollowTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The threshold follows the window width: 1279 gives one column and 1280 gives two.
        QTest::newRow("narrow") << 1279 << 1;
        QTest::newRow("wide") << 1280 << 2;
    }
    void columnsFollowTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        m_window->resize(width, 760);
        // The view is 300 narrower than the window, 979 or 980 here, so only the window width can
        // decide the count.
        m_view->resize(width - 300, 760);
        // QTRY waits because the columns may change only after the resize events are processed.
        QTRY_COMPARE(m_view->columns(), columns);
        const auto cards = m_view->cards();
        // In two columns the first two cards share a row and so a y; in one column they stack.
        QCOMPARE(cards[0]->y() == cards[1]->y(), columns == 2);
    }
};

QTEST_MAIN(TestMarketView)
#include "tst_marketview.moc"
