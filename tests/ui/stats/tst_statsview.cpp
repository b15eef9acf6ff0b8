/*
 * Drives the statistics view over a book that init builds from two ten-character chapters and a
 * year of recorded writing, with the clock fixed at noon on one day. Tests read the view's
 * figures, chart, heat map and chapter list through its accessors, through the mouse and keyboard,
 * and through the accessibility interfaces a screen reader uses. init creates the fixture, stats,
 * book link and view in that order, and cleanup tears them down in reverse. As the expected
 * strings show, each recorded day has 1,000 author words, 200 AI words and 60 minutes, except
 * today and every seventh day before it, which rest.
 */
#include <QAccessible>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <QCoro/QCoroTask>

#include "libraryfixture.h"
#include "statsyear.h"
#include "testsupport.h"
#include "ui/shared/textline.h"
#include "ui/shared/theme.h"
#include "ui/stats/chapterlist.h"
#include "ui/stats/chaptertable.h"
#include "ui/stats/dailychart.h"
#include "ui/stats/figurestrip.h"
#include "ui/stats/heatmap.h"
#include "ui/stats/statsview.h"
#include "waitresult.h"
#include "workspace/writingstats.h"

namespace {

// The fixed day for both the clock and the recorded year.
const QDate today(2026, 3, 14);

} // namespace

// The statistics view over a real book holding a year of writing, driven
// with the mouse as the author would.
class TestStatsView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void figuresOfTheYear_data();
    void figuresOfTheYear();
    void hoverShowsTheDay_data();
    void hoverShowsTheDay();
    void daysReadAsATable();
    void chartFollowsThePalette_data();
    void chartFollowsThePalette();
    void chaptersWithTheirAiShare();
    void chaptersReadAsATable();
    void chapterListScrollsAndMoves();
    void lastEditedOfEveryChapter_data();
    void lastEditedOfEveryChapter();
    void dailyTargetCountsStreaks();
    void followsNewWriting();

private:
    void clickRange(int days);

    std::unique_ptr<LibraryFixture> m_f;
    std::unique_ptr<WritingStats> m_stats;
    std::unique_ptr<StatsView> m_view;
    QString m_book;
};

void TestStatsView::init()
{
    m_f = std::make_unique<LibraryFixture>();
    m_f->init();
    m_stats = std::make_unique<WritingStats>(*m_f->files);
    // Fixing the clock at noon on today keeps every date-based figure repeatable.
    m_stats->setClock([] { return QDateTime(today, QTime(12, 0)); });
    // The book keeps this raw pointer until cleanup clears it.
    m_f->book->setStats(m_stats.get());
    m_book = m_f->makeBook(QStringLiteral("长夜"));
    writeFixture(m_book + QStringLiteral("/第1章.md"), "一二三四五六七八九十");
    writeFixture(m_book + QStringLiteral("/第2章.md"), "甲乙丙丁戊己庚辛壬癸");
    writeFixture(m_book + QStringLiteral("/.zentora/stats.json"), yearOfWritingJson(today));
    QVERIFY(waitResult(m_f->library->openWorkspace(m_book)).ok());
    // Sets the goal for the projection. The two chapters hold 20 characters, which leaves 999,980
    // to go; at 7,200 a week that is 999,980 / (7,200 / 7), about 972.2 days, shown as 973.
    m_f->book->setTargetWords(1000000);
    m_view = std::make_unique<StatsView>(*m_stats, *m_f->book, *m_f->ui);
    m_view->resize(1000, 900);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestStatsView::cleanup()
{
    // The view goes first because it holds references to the stats and the book.
    m_view.reset();
    // Cleared before the stats are deleted, so the book never holds a dangling pointer.
    m_f->book->setStats(nullptr);
    m_stats.reset();
    m_f.reset();
}

void TestStatsView::clickRange(int days)
{
    // Clicks each button labelled with the day count, then checks that the view took that range.
    for (auto* button : m_view->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("%1 天").arg(days))
            QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_view->range(), days);
}

void TestStatsView::figuresOfTheYear_data()
{
    // Worked count for 30 days: today and 29 days back include rest days at offsets 0, 7, 14, 21
    // and 28. That leaves 25 active days, so 25,000 author words, 5,000 AI words and 25 hours. For
    // 90 days, 13 rest days leave 77; for 365 days, 53 rest days leave 312.
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("totals");
    // Rest days fall on today and every seventh day before it.
    QTest::newRow("30 days")
        << 30 << "近 30 天：作者 Author 25,000 · AI 5,000 · 活跃 25 天 active days · 25.0 小时 hours";
    QTest::newRow("90 days")
        << 90 << "近 90 天：作者 Author 77,000 · AI 15,400 · 活跃 77 天 active days · 77.0 小时 hours";
    QTest::newRow("365 days")
        << 365 << "近 365 天：作者 Author 312,000 · AI 62,400 · 活跃 312 天 active days · 312.0 小时 hours";
}

void TestStatsView::figuresOfTheYear()
{
    QFETCH(int, range);
    QFETCH(QString, totals);
    clickRange(range);
    QCOMPARE(m_view->figure(QStringLiteral("totals")), totals);
    // Today rests so far: the run of the six days before it still counts.
    QCOMPARE(m_view->figure(QStringLiteral("current")), QStringLiteral("6 天"));
    QCOMPARE(m_view->figure(QStringLiteral("longest")), QStringLiteral("6 天"));
    // Each active day writes 1,200 words in one hour, so the per-day and per-hour figures agree.
    QCOMPARE(m_view->figure(QStringLiteral("perDay")), QStringLiteral("1,200 字"));
    QCOMPARE(m_view->figure(QStringLiteral("perHour")), QStringLiteral("1,200 字"));
    // A screen reader reads the four figures as one line, each after its caption.
    auto* figures = m_view->findChild<FigureStrip*>();
    QVERIFY(figures);
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(figures);
    QVERIFY(strip);
    QCOMPARE(strip->text(QAccessible::Name),
             QStringLiteral("当前连续 Current streak 6 天，最长连续 Longest streak 6 天，"
                            "活跃日均 Per active day 1,200 字，每小时 Per active hour 1,200 字"));
    // 999,980 words to go at 7,200 words a week.
    QCOMPARE(m_view->figure(QStringLiteral("projection")),
             QStringLiteral("按近 7 天速度，约 973 天后达到目标 1,000,000 字"));
    // The chart holds one day for each day of the range, ending today.
    QCOMPARE(m_view->chart()->days().size(), range);
    QCOMPARE(m_view->chart()->days().last().date, today);
}

void TestStatsView::hoverShowsTheDay_data()
{
    QTest::addColumn<bool>("onChart");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("text");
    const QString friday =
        QStringLiteral("2026-03-13 周五 · 作者 Author 1,000 · AI 200 · 合计 Total 1,200 · 60 分钟 min");
    const QString rest = QStringLiteral("2026-03-07 周六 · 作者 Author 0 · AI 0 · 合计 Total 0 · 0 分钟 min");
    // Seven days back is a rest day. 363 days back is not a multiple of seven, so that day is
    // active.
    QTest::newRow("bar") << true << today.addDays(-1) << friday;
    QTest::newRow("bar of a rest day") << true << today.addDays(-7) << rest;
    QTest::newRow("square") << false << today.addDays(-1) << friday;
    QTest::newRow("square a year back")
        << false << today.addDays(-363)
        << QStringLiteral("2025-03-16 周日 · 作者 Author 1,000 · AI 200 · 合计 Total 1,200 · 60 分钟 min");
}

void TestStatsView::hoverShowsTheDay()
{
    QFETCH(bool, onChart);
    QFETCH(QDate, day);
    QFETCH(QString, text);
    QWidget* target = nullptr;
    QPoint at;
    if (onChart) {
        target = m_view->chart();
        // Bars count from the oldest day, so the index is range - 1 minus the days back: yesterday
        // is range - 2 and today is range - 1.
        at = m_view->chart()->barCentre(int(m_view->range() - 1 - day.daysTo(today))).toPoint();
        // A rest day has no bar: its column still answers above the axis.
        at.ry() -= 10;
    } else {
        target = m_view->heatMap();
        at = m_view->heatMap()->cellRect(day).center().toPoint();
    }
    QTest::mouseMove(target, at);
    // Retried, because the hover text may update after the move event is handled.
    QTRY_COMPARE(m_view->hoverText(), text);
    // The chart also shows the day beside the pointer.
    if (onChart)
        QCOMPARE(m_view->chart()->toolTip(), text);
}

void TestStatsView::daysReadAsATable()
{
    // The chart's days as a table a screen reader reads, newest first.
    QPushButton* table = nullptr;
    for (auto* button : m_view->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("表格 Table"))
            table = button;
    QVERIFY(table);
    QTest::mouseClick(table, Qt::LeftButton);
    // The table button swaps the chart for the day table, and a second click brings the chart
    // back.
    QTRY_VERIFY(m_view->dayTable()->isVisible());
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(m_view->dayTable());
    QVERIFY(access);
    QCOMPARE(access->role(), QAccessible::Table);
    QCOMPARE(access->text(QAccessible::Name), QStringLiteral("每日字数 Daily words"));
    const QAbstractItemModel* model = m_view->dayTable()->model();
    // Row 0 is today, so row 1 is yesterday, with its 1,200-word total in column 3.
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("2026-03-13"));
    QCOMPARE(model->index(1, 3).data().toString(), QStringLiteral("1,200"));
    QTest::mouseClick(table, Qt::LeftButton);
    QTRY_VERIFY(m_view->chart()->isVisible());
}

void TestStatsView::chartFollowsThePalette_data()
{
    QTest::addColumn<bool>("light");
    QTest::newRow("dark") << false;
    QTest::newRow("light") << true;
}

void TestStatsView::chartFollowsThePalette()
{
    QFETCH(bool, light);
    const Theme::Mode mode = light ? Theme::Mode::Light : Theme::Mode::Dark;
    Theme::usePalette(mode);
    // Restores dark on every exit, including a failed QCOMPARE.
    const auto back = qScopeGuard([] { Theme::usePalette(Theme::Mode::Dark); });
    // Yesterday's bar: 1,000 words of the author's under 200 of the assistant's.
    DailyChart* chart = m_view->chart();
    const QPointF middle = chart->barCentre(m_view->range() - 2);
    const QImage shot = chart->grab().toImage();
    // The grab can be scaled by the device pixel ratio, so logical points are scaled before pixels
    // are sampled.
    const double ratio = shot.devicePixelRatio();
    const auto at = [&](double y) { return shot.pixelColor((QPointF(middle.x(), y) * ratio).toPoint()); };
    const double zero = chart->barCentre(m_view->range() - 1).y(); // today rests: its centre is the axis
    // Yesterday's centre sits halfway up its bar, so mirroring the axis about it gives the bar's
    // top.
    const double top = middle.y() * 2 - zero;
    // The author's 1,000 of 1,200 words fill the lower five sixths, about 83 %. A point 40 % up
    // lands in accent, and 95 % up lands in the assistant's state-running part.
    QCOMPARE(at(zero - (zero - top) * 0.4), Theme::palette(mode).accent);
    QCOMPARE(at(zero - (zero - top) * 0.95), Theme::palette(mode).stateRunning);
}

void TestStatsView::chaptersWithTheirAiShare()
{
    const QAbstractItemModel* model = m_view->chapterList()->model();
    // The two chapters written in init.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, ChapterStatsModel::Chapter).data().toString(), QStringLiteral("第1章.md"));
    // Ten characters count as 10 words.
    QCOMPARE(model->index(0, ChapterStatsModel::Words).data().toString(), QStringLiteral("10"));
    QCOMPARE(model->index(0, ChapterStatsModel::AiShare).data().toString(), QStringLiteral("50%"));
    // Changed outside the program since (99 words then, 10 now): an estimate, and the view says so.
    QCOMPARE(model->index(1, ChapterStatsModel::AiShare).data().toString(), QStringLiteral("≈ 10%"));
    // The note must be present and also visible.
    bool noteShown = false;
    for (auto* label : m_view->findChildren<TextLine*>())
        noteShown = noteShown || (label->text().startsWith(QStringLiteral("≈ 该章在程序外被修改过")) &&
                                  label->isVisible());
    QVERIFY(noteShown);
}

void TestStatsView::chaptersReadAsATable()
{
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(m_view->chapterList());
    QVERIFY(access);
    QCOMPARE(access->role(), QAccessible::Table);
    QCOMPARE(access->text(QAccessible::Name), QStringLiteral("章节统计 Chapters"));
    QAccessibleTableInterface* table = access->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->cellAt(0, ChapterStatsModel::Chapter)->text(QAccessible::Name),
             QStringLiteral("第1章.md"));
    QAccessibleInterface* share = table->cellAt(1, ChapterStatsModel::AiShare);
    QCOMPARE(share->role(), QAccessible::Cell);
    QCOMPARE(share->text(QAccessible::Name), QStringLiteral("≈ 10%"));
    // The estimate says why it is one, and the cell knows its column's header.
    QVERIFY(share->text(QAccessible::Description).startsWith(QStringLiteral("该章在程序外被修改过")));
    const QList<QAccessibleInterface*> headers = share->tableCellInterface()->columnHeaderCells();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers[0]->text(QAccessible::Name), QStringLiteral("AI 占比 AI share"));
    // Cells are found where they are drawn, and the same cell answers each time.
    const QRect drawn = m_view->chapterList()->cellRect(0, ChapterStatsModel::Words);
    const QPoint centre = m_view->chapterList()->mapToGlobal(drawn.center());
    // childAt takes screen coordinates, hence mapToGlobal. The comparison of pointers shows the
    // same cell object answers both lookups.
    QCOMPARE(access->childAt(centre.x(), centre.y()), table->cellAt(0, ChapterStatsModel::Words));
    // With 2 rows and 4 columns, cell (1, 2) is 1*4 + 2 = 6 of cells 0 to 7, the second to last.
    // This holds if cells come last among the children in row-major order.
    QCOMPARE(access->indexOfChild(table->cellAt(1, 2)), access->childCount() - 2);
}

void TestStatsView::chapterListScrollsAndMoves()
{
    // Forty chapters more than the list shows at once.
    for (int i = 3; i <= 42; ++i)
        writeFixture(m_book + QStringLiteral("/第%1章.md").arg(i), "子丑寅卯");
    // The 40 new chapters appear only after the book rescans its folder.
    QCoro::waitFor(m_f->book->refresh());
    ChapterList* list = m_view->chapterList();
    QTRY_COMPARE(list->model()->rowCount(), 42);
    QVERIFY(list->scrollBar()->isVisible());
    // The last row is out of sight until the list scrolls to it.
    QVERIFY(list->rowRect(41).isEmpty());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentRow(), 41);
    // After End, the last row is in view at full height, not clipped.
    QCOMPARE(list->rowRect(41).height(), list->rowRect(40).height());
    QCOMPARE(list->scrollBar()->value(), list->scrollBar()->maximum());
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->scrollBar()->value(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    // The wheel scrolls the list, not the page, while the list can still move.
    const QPoint inside = list->rowRect(2).center();
    // An angle delta of -120 is one wheel notch downward.
    QWheelEvent wheel(inside, list->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
    QVERIFY(list->scrollBar()->value() > 0);
    // A click chooses the row under the pointer.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, list->rowRect(5).center());
    QCOMPARE(list->currentRow(), 5);
}

void TestStatsView::lastEditedOfEveryChapter_data()
{
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QDateTime>("fileTime");
    QTest::addColumn<QDateTime>("shown");
    const QDateTime seen = QDateTime::fromMSecsSinceEpoch(1773460800000); // the statistics' record
    const QDateTime later(today, QTime(18, 5));
    // The first row expects the recorded instant rather than the later file time; the second row,
    // changed outside since, shows the file time.
    QTest::newRow("seen edited by the program") << "第1章.md" << later << seen;
    QTest::newRow("changed outside since") << "第2章.md" << later << later;
    QTest::newRow("never seen edited") << "第3章.md" << QDateTime(QDate(2025, 12, 1), QTime(8, 15))
                                       << QDateTime(QDate(2025, 12, 1), QTime(8, 15));
}

void TestStatsView::lastEditedOfEveryChapter()
{
    QFETCH(QString, chapter);
    QFETCH(QDateTime, fileTime);
    QFETCH(QDateTime, shown);
    // Another program writes the chapter; the book's next look at its folder sees the file's time.
    const QString path = m_book + QLatin1Char('/') + chapter;
    // The third chapter does not exist yet, so it is created first.
    if (!QFile::exists(path))
        writeFixture(path, "子丑寅卯");
    QFile file(path);
    // The file is opened because setFileTime works on an open file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
    file.close();
    QCoro::waitFor(m_f->book->refresh());
    const QAbstractItemModel* model = m_view->chapterList()->model();
    const auto edited = [&] {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, ChapterStatsModel::Chapter).data().toString() == chapter)
                return model->index(row, ChapterStatsModel::Edited).data().toString();
        return QString();
    };
    // The Edited column shows minutes, so the expected value is formatted the same way.
    QTRY_COMPARE(edited(), shown.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

void TestStatsView::dailyTargetCountsStreaks()
{
    QPushButton* target = nullptr;
    for (auto* button : m_view->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("设置每日目标 Set Daily Target"))
            target = button;
    QVERIFY(target);
    // The reply is queued before the click, so the prompt is answered with "1,500", thousands
    // separator included.
    m_f->answers->replies.push_back(QStringLiteral("1,500"));
    QTest::mouseClick(target, Qt::LeftButton);
    QTRY_COMPARE(m_stats->dailyTarget(), qint64(1500));
    QCOMPARE(m_f->answers->seen.last().title, QStringLiteral("设置每日目标 Set Daily Target"));
    // No day of the year reaches 1,500 words.
    QTRY_COMPARE(m_view->figure(QStringLiteral("current")), QStringLiteral("0 天"));
    QCOMPARE(m_view->figure(QStringLiteral("longest")), QStringLiteral("0 天"));
    QCOMPARE(target->text(), QStringLiteral("每日目标 Daily target 1,500"));
}

void TestStatsView::followsNewWriting()
{
    // Today's first words start today's bar and lengthen the run to seven days.
    m_f->book->openDoc(m_book + QStringLiteral("/第1章.md"));
    // Appends four characters to the first chapter.
    m_f->book->updateContent(m_f->book->state().content + QStringLiteral("新的一天"));
    // Today becomes active, so the run of six days becomes seven.
    QTRY_COMPARE(m_view->figure(QStringLiteral("current")), QStringLiteral("7 天"));
    QTest::mouseMove(m_view->heatMap(), m_view->heatMap()->cellRect(today).center().toPoint());
    // The four new characters count as 4 author words and one minute today.
    QTRY_COMPARE(m_view->hoverText(),
                 QStringLiteral("2026-03-14 周六 · 作者 Author 4 · AI 0 · 合计 Total 4 · 1 分钟 min"));
}

QTEST_MAIN(TestStatsView)
#include "tst_statsview.moc"
