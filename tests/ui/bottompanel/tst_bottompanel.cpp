/*
 * Exercises the bottom panel's search, log and problems tabs against a fixture book and a pipeline
 * store whose clocks the test drives by hand. init builds a fresh book, pipeline and panel before
 * every test, and cleanup tears them down, so no state carries over between tests. The search
 * tests type into the field one key at a time. They read back what the panel shows through
 * shownLines, which returns the view's note when there is one and otherwise the result lines. The
 * log test moves time only through m_now and advance. Tab and open/collapsed state are checked
 * both on the widgets and in the book store's state.
 */
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "pipeline/pipelinestore.h"
#include "support/bookfixture.h"
#include "ui/bottompanel/bottompanel.h"
#include "ui/bottompanel/logview.h"
#include "ui/bottompanel/resultlist.h"
#include "ui/bottompanel/searchview.h"
#include "ui/bottompanel/tabbutton.h"
#include "ui/shared/statusdot.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

// The bottom panel over a real temporary book and a real pipeline store,
// driven with clicks and typing.
class TestBottomPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void search_data();
    void search();
    void unsavedTextIsFoundAtOnce();
    void supersededSearchNeverShows();
    void leavingTheTabDropsTheHits();
    void closingTheBookDropsTheHits();
    void searchFieldTakesTheFocus();
    void collapseKeepsTheTab_data();
    void collapseKeepsTheTab();
    void logFollowsARun();
    void problemsTab();

private:
    void show();
    // Types `text` into the search field as the author would.
    void type(const QString& text);
    QStringList shownLines() const;

    std::unique_ptr<BookFixture> m_f;
    std::unique_ptr<PipelineStore> m_pipeline;
    std::unique_ptr<BottomPanel> m_panel;
    qint64 m_now = 0;
};

void TestBottomPanel::initTestCase()
{
    // Applied once for the whole run, before any panel is built.
    Theme::apply(*qApp);
}

void TestBottomPanel::init()
{
    m_f = std::make_unique<BookFixture>();
    m_f->put(QStringLiteral("第一卷/第1章.md"), "雪落下来。abc");
    // The thirty leading 风 push 大雪 far into the line, so the hit's excerpt is trimmed at the
    // front: search_data expects an ellipsis followed by 23 of them.
    m_f->put(QStringLiteral("第一卷/第2章.md"),
             u8(QString(30, QChar(u'风')) + QStringLiteral("大雪封山\n那夜无人出门。")));
    m_f->put(QStringLiteral("序章.md"), "雪又下又停。");
    m_f->put(QStringLiteral("笔记.txt"), "雪的秘密");
    // Both this rules file and 笔记.txt contain 秘密, and the row "rules file and .txt never searched"
    // expects no match for it.
    m_f->put(QStringLiteral(".zentora/rules.md"), "秘密规则");
    m_f->load();
    m_pipeline = std::make_unique<PipelineStore>();
    m_now = 1000;
    // The wall clock reads 21:40:00 plus m_now milliseconds, so with m_now at 1000 the log would
    // stamp 21:40:01; both clocks read m_now live, so only the test moves time.
    m_pipeline->setClocks([this] { return m_now; }, [this] { return QTime(21, 40, 0).addMSecs(int(m_now)); });
    m_panel = std::make_unique<BottomPanel>(*m_f->store, *m_pipeline);
    // collapseKeepsTheTab expects the panel to grow back to exactly this height after it is
    // expanded.
    m_panel->resize(900, BottomPanel::tabRowHeight + 140);
}

void TestBottomPanel::cleanup()
{
    // Reset in reverse order of construction: the panel goes first because it was built over the
    // store and the pipeline.
    m_panel.reset();
    m_pipeline.reset();
    m_f.reset();
}

void TestBottomPanel::show()
{
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    // Making the panel the active window lets the typed keys and the focus checks land on it.
    QApplication::setActiveWindow(m_panel.get());
}

void TestBottomPanel::type(const QString& text)
{
    TextField* field = m_panel->searchView()->field();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QStringList TestBottomPanel::shownLines() const
{
    const SearchView* view = m_panel->searchView();
    // A note, such as the blank or no-match text, wins over the result lines, so one QStringList
    // comparison covers both cases.
    if (!view->noteText().isEmpty())
        return {view->noteText()};
    return view->results()->lineTexts();
}

void TestBottomPanel::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("badge");
    // A query of only spaces counts as blank: the blank note is shown and the badge reads 0.
    QTest::newRow("three spaces") << "   " << QStringList{SearchView::blankText()} << 0;
    // Upper-case ABC must find the lower-case abc in chapter 1.
    QTest::newRow("letter case ignored")
        << "ABC" << QStringList{"第一卷 — 1 处匹配 matches", "第一卷/第1章.md  雪落下来。abc…"} << 1;
    // Folders come before files in tree order, so 第一卷 before the top level.
    QTest::newRow("grouped by folder")
        << "雪"
        << QStringList{"第一卷 — 2 处匹配 matches", "第一卷/第1章.md  雪落下来。abc…",
                       "第一卷/第2章.md  …" + QString(23, QChar(u'风')) + "大雪封山 那夜无人出门。…",
                       "（根目录） — 1 处匹配 matches", "序章.md  雪又下又停。…"}
        << 3;
    QTest::newRow("rules file and .txt never searched")
        << "秘密" << QStringList{SearchView::noMatchText()} << 0;
}

void TestBottomPanel::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, lines);
    QFETCH(int, badge);
    show();
    QTest::mouseClick(m_panel->tab(QStringLiteral("search")), Qt::LeftButton);
    QCOMPARE(m_f->store->state().bottomTab, QStringLiteral("search"));
    // Before anything is typed, the list shows the blank note and the tab has no badge at all,
    // which differs from a badge of 0.
    QCOMPARE(shownLines(), QStringList{SearchView::blankText()});
    QVERIFY(!m_panel->tab(QStringLiteral("search"))->badge());
    type(query);
    QCOMPARE(m_f->store->state().searchQuery, query);
    // The search finishes asynchronously, so the lines are polled until they match.
    QTRY_COMPARE(shownLines(), lines);
    // For 雪, the expected badge of 3 is two hits under 第一卷 plus one in 序章.
    QCOMPARE(m_panel->tab(QStringLiteral("search"))->badge(), std::optional<qsizetype>(badge));
}

void TestBottomPanel::unsavedTextIsFoundAtOnce()
{
    show();
    m_f->store->openDoc(m_f->abs(QStringLiteral("序章.md")));
    // Waits until the opened document's text has been loaded into the store.
    QTRY_COMPARE(m_f->store->state().content, QStringLiteral("雪又下又停。"));
    m_f->store->openSearch();
    type(QStringLiteral("灯火"));
    QTRY_COMPARE(shownLines(), QStringList{SearchView::noMatchText()});
    // The editor reports the author's typing; nothing is saved yet.
    m_f->store->updateContent(QStringLiteral("雪又下又停。远处有灯火。"));
    QTRY_COMPARE(shownLines(),
                 (QStringList{"（根目录） — 1 处匹配 matches", "序章.md  雪又下又停。远处有灯火。…"}));
    // The file on disk still has the old text, so the hit for 灯火 came from the unsaved content.
    QCOMPARE(m_f->bytes(QStringLiteral("序章.md")), u8(QStringLiteral("雪又下又停。")));
}

void TestBottomPanel::supersededSearchNeverShows()
{
    // Typing 风 and then 雨 starts two searches; the first (every chapter) is
    // superseded before it finishes and never reaches the list or the badge.
    BookFixture f;
    // There are 120 chapters of 2000 风 each, which makes searching for 风 slow; only chapter 7 also
    // holds 风雨.
    for (int i = 0; i < 120; ++i)
        f.put(QStringLiteral("卷/第%1章.md").arg(i, 3, 10, QLatin1Char('0')),
              u8(QString(2000, QChar(u'风')) + (i == 7 ? QStringLiteral("风雨") : QString())));
    f.load();
    // This panel is never shown and shares the test's pipeline, but it has a book of its own.
    BottomPanel panel(*f.store, *m_pipeline);
    f.store->openSearch();
    QList<qsizetype> badges;
    // Records every badge the tab carries each time the hits change, so a brief flash of stale
    // hits would also be caught.
    connect(panel.searchView(), &SearchView::hitsChanged, this, [&] {
        if (auto b = panel.tab(QStringLiteral("search"))->badge())
            badges << *b;
    });
    for (const QString c : {QStringLiteral("风"), QStringLiteral("雨")})
        QTest::sendKeyEvent(QTest::Click, panel.searchView()->field(), Qt::Key_unknown, c, Qt::NoModifier);
    // Two lines means one folder heading plus the single 风雨 hit in chapter 7.
    QTRY_COMPARE(panel.searchView()->results()->lineTexts().size(), 2);
    // On a loaded machine the superseded search may end after the newest:
    // once both have, the list still shows the newest.
    QTRY_VERIFY(!panel.searchView()->search().busy());
    QCOMPARE(panel.searchView()->results()->lineTexts().size(), 2);
    QCOMPARE(panel.searchView()->results()->lineTexts()[0], QStringLiteral("卷 — 1 处匹配 matches"));
    // A badge of 120, the chapter count, would mean that the superseded 风 search reached the view.
    QVERIFY2(!badges.contains(120), "the superseded search's hits were shown");
}

void TestBottomPanel::leavingTheTabDropsTheHits()
{
    show();
    m_f->store->openSearch();
    type(QStringLiteral("雪"));
    // Three hits for 雪, as in the search_data row "grouped by folder".
    QTRY_COMPARE(m_panel->tab(QStringLiteral("search"))->badge(), std::optional<qsizetype>(3));
    QTest::mouseClick(m_panel->tab(QStringLiteral("log")), Qt::LeftButton);
    // Switching to the log drops the hits at once and sets the badge to 0, without waiting.
    QCOMPARE(m_panel->tab(QStringLiteral("search"))->badge(), std::optional<qsizetype>(0));
    QTest::mouseClick(m_panel->tab(QStringLiteral("search")), Qt::LeftButton);
    // The query was kept and is searched again.
    QCOMPARE(m_panel->searchView()->field()->text(), QStringLiteral("雪"));
    QTRY_COMPARE(m_panel->tab(QStringLiteral("search"))->badge(), std::optional<qsizetype>(3));
}

void TestBottomPanel::closingTheBookDropsTheHits()
{
    show();
    m_f->store->openSearch();
    type(QStringLiteral("雪"));
    // Five lines means two folder headings and three hits.
    QTRY_COMPARE(m_panel->searchView()->results()->lineTexts().size(), 5);
    m_f->store->clearWorkspace();
    // clearWorkspace empties the list and zeroes the badge synchronously, which is why there is no
    // QTRY here.
    QVERIFY(m_panel->searchView()->results()->lineTexts().isEmpty());
    QCOMPARE(m_panel->tab(QStringLiteral("search"))->badge(), std::optional<qsizetype>(0));
}

void TestBottomPanel::searchFieldTakesTheFocus()
{
    show();
    // A spare field parented to the panel, so it is deleted with the panel; it serves as a place
    // for the focus to go.
    auto* other = new QLineEdit(m_panel.get());
    other->show();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    m_f->store->openSearch();
    QTRY_VERIFY(m_panel->searchView()->field()->hasFocus());
    // Asked again while the tab is shown, it takes the focus back.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    m_f->store->openSearch();
    QTRY_VERIFY(m_panel->searchView()->field()->hasFocus());
    // Clicking the tab itself does the same.
    other->setFocus();
    QTest::mouseClick(m_panel->tab(QStringLiteral("log")), Qt::LeftButton);
    // Going to the log first makes this click a switch back to the search tab.
    QTest::mouseClick(m_panel->tab(QStringLiteral("search")), Qt::LeftButton);
    QTRY_VERIFY(m_panel->searchView()->field()->hasFocus());
    QCOMPARE(m_panel->searchView()->field()->placeholderText(),
             QStringLiteral("跨全稿搜索 Search across the book… (Ctrl+Shift+F)"));
}

void TestBottomPanel::collapseKeepsTheTab_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("clicked");
    QTest::newRow("log, then problems") << "log"
                                        << "problems";
    // Clicking the tab that is already selected while the panel is collapsed must reopen the
    // panel.
    QTest::newRow("search, then search") << "search"
                                         << "search";
    QTest::newRow("problems, then log") << "problems"
                                        << "log";
}

void TestBottomPanel::collapseKeepsTheTab()
{
    QFETCH(QString, selected);
    QFETCH(QString, clicked);
    show();
    QTest::mouseClick(m_panel->tab(selected), Qt::LeftButton);
    QCOMPARE(m_panel->collapseButton()->toolTip(), QStringLiteral("收起 Collapse"));

    // Collapsing keeps the selected tab in the store and on the tab button, hides the body and
    // shrinks the panel to the tab row.
    QTest::mouseClick(m_panel->collapseButton(), Qt::LeftButton);
    QVERIFY(!m_f->store->state().bottomOpen);
    QCOMPARE(m_f->store->state().bottomTab, selected);
    QVERIFY(m_panel->tab(selected)->isSelected());
    QVERIFY(!m_panel->body()->isVisible());
    QCOMPARE(m_panel->height(), BottomPanel::tabRowHeight);
    QCOMPARE(m_panel->collapseButton()->toolTip(), QStringLiteral("展开 Expand"));

    // Clicking any tab while collapsed reopens the panel at its earlier height of 140 below the
    // tab row, and selects that tab.
    QTest::mouseClick(m_panel->tab(clicked), Qt::LeftButton);
    QVERIFY(m_f->store->state().bottomOpen);
    QCOMPARE(m_f->store->state().bottomTab, clicked);
    QVERIFY(m_panel->body()->isVisible());
    QCOMPARE(m_panel->height(), BottomPanel::tabRowHeight + 140);
    QCOMPARE(m_panel->collapseButton()->toolTip(), QStringLiteral("收起 Collapse"));
}

void TestBottomPanel::logFollowsARun()
{
    show();
    LogView* log = m_panel->logView();
    // The log is visible right after show, without a click.
    QVERIFY(log->isVisible());
    QVERIFY(log->rowTexts().isEmpty());
    QVERIFY(log->emptyNote()->isVisible());
    QCOMPARE(log->emptyNote()->text(), QStringLiteral("暂无执行记录 — 在工作流画布运行管线后显示"));

    // Each advance is preceded by moving m_now forward one tick, so the pipeline sees time pass
    // only between steps.
    m_pipeline->runPipeline();
    m_now += PipelineStore::tickMs;
    m_pipeline->advance();
    m_now += PipelineStore::tickMs;
    m_pipeline->advance();
    // Each row is time|status|stage|message, with the time cut to whole seconds.
    QCOMPARE(log->rowTexts(), (QStringList{"21:40:02|running|选题 (Topic)|开始执行阶段 1/5…",
                                           "21:40:03|running|大纲 (Outline)|开始执行阶段 2/5…"}));
    // The log's dots do not pulse.
    for (const StatusDot* dot : log->findChildren<StatusDot*>())
        QVERIFY(!dot->isPulsing());
    // Three more ticks carry the five-stage run to its end.
    for (int i = 0; i < 3; ++i) {
        m_now += PipelineStore::tickMs;
        m_pipeline->advance();
    }
    const QStringList rows = log->rowTexts();
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.last(), QStringLiteral("21:40:07|done|管线 Pipeline|全部阶段执行完成，用时 6.0s。"));
    QVERIFY(!log->emptyNote()->isVisible());
}

void TestBottomPanel::problemsTab()
{
    show();
    QTest::mouseClick(m_panel->tab(QStringLiteral("problems")), Qt::LeftButton);
    QVERIFY(m_panel->problemsView()->isVisible());
    // With nothing reported, the problems view shows only its empty note.
    QCOMPARE(m_panel->problemsView()->text(), QStringLiteral("暂无问题 — 0 errors, 0 warnings"));
}

QTEST_MAIN(TestBottomPanel)
#include "tst_bottompanel.moc"
