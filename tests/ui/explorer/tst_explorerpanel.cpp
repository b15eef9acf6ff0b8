/*
 * Drives the explorer sidebar over real stores and a temporary book on disk. The panel is built in
 * init over a LibraryFixture's book, library and UI stores and an AiChatStore, shown at sidebar
 * size. Each test opens a book with openBook, finds rows by their path relative to the book, and
 * uses mouse events, context-menu events and input-method commits. Dialogs are answered from
 * m_f->answers->replies in order, and each request is recorded in seen; a prompt with no reply
 * queued keeps nothing. Folder pickers are answered from m_f->dialogs->answers. Pure helpers
 * (ExplorerFormat, ProgressFooter) are tested from data tables first.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include "assistant/aichatstore.h"
#include "libraryfixture.h"
#include "testsupport.h"
#include "ui/explorer/explorerdelegate.h"
#include "ui/explorer/explorerformat.h"
#include "ui/explorer/explorermenus.h"
#include "ui/explorer/explorermodel.h"
#include "ui/explorer/explorerpanel.h"
#include "ui/explorer/explorertree.h"
#include "ui/explorer/progressfooter.h"
#include "ui/explorer/trashsection.h"
#include "ui/shared/popupmenu.h"
#include "ui/shared/theme.h"
#include "waitresult.h"

namespace {

// Types text as an input method commits it, one character at a time (QTest's
// key clicks take ASCII only).
void typeText(QWidget* field, const QString& text)
{
    // Sends each character as its own QInputMethodEvent commit, so the field sees the text arrive
    // one character at a time.
    for (const QChar c : text) {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(field, &commit);
    }
}

} // namespace

// The explorer over real stores and a real temporary book, driven with the
// mouse and keys as an author would.
class TestExplorerPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rowWords_data();
    void rowWords();
    void targetFromAnswer_data();
    void targetFromAnswer();
    void progressFigures_data();
    void progressFigures();

    void noBookAndEmptyBook();
    void clicksOpenFoldersAndDocuments();
    void zentoraFolderIsListed();
    void filter_data();
    void filter();
    void countsAndStatusDots();
    void linksLeadingOutAreMarkedAndNotCounted();
    void oneChapterChangeRedrawsOnlyItsRows();
    void hoverButtonsDoNotClickTheRow_data();
    void hoverButtonsDoNotClickTheRow();
    void entryMenu_data();
    void entryMenu();
    void rootMenu_data();
    void rootMenu();
    void rootPlusOpensTheBlankMenu();
    void switchSubmenu();
    void blankMenu_data();
    void blankMenu();
    void trash();
    void dragCarriesThePath();
    void toolRow();
    void startsAfreshAfterTheWelcomeScreen();
    void filterOverABigBook();

private:
    void openBook(const QStringList& files, const QMap<QString, QString>& texts = {});
    int row(const QString& rel) const;
    QStringList shownRels() const;
    void click(int row);
    void rightClick(int row);
    QPoint rowCentre(int row) const;
    // Chooses entry `id` of the open menu, or `subId` of its submenu `id`.
    void choose(const QString& id, const QString& subId = {});
    const MenuEntry* entry(const QString& id) const;

    std::unique_ptr<LibraryFixture> m_f;
    std::unique_ptr<AiChatStore> m_chats;
    std::unique_ptr<ExplorerPanel> m_panel;
    // Absolute path of the book openBook made; rows are looked up by joining it with a relative
    // path.
    QString m_bookPath;
};

// The panel is shown and exposed so row rects, hover and clicks hit real geometry.
void TestExplorerPanel::init()
{
    m_f = std::make_unique<LibraryFixture>();
    m_f->init();
    m_chats = std::make_unique<AiChatStore>(*m_f->book, *m_f->files, *m_f->ui);
    m_panel = std::make_unique<ExplorerPanel>(*m_f->book, *m_f->library, *m_chats, *m_f->ui);
    m_panel->resize(236, 700);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

// Destroys in reverse order of construction, the panel before the stores it was built over.
void TestExplorerPanel::cleanup()
{
    m_panel.reset();
    m_chats.reset();
    m_f.reset();
}

// A path ending in "/" becomes a folder. Any other path becomes a file holding its entry in texts,
// or nothing when it has none. The book must then open as the active workspace.
void TestExplorerPanel::openBook(const QStringList& files, const QMap<QString, QString>& texts)
{
    m_bookPath = m_f->makeBook(QStringLiteral("长夜"));
    for (const QString& rel : files) {
        if (rel.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(m_bookPath + QLatin1Char('/') + rel));
        else
            writeFixture(m_bookPath + QLatin1Char('/') + rel, texts.value(rel).toUtf8());
    }
    QVERIFY(waitResult(m_f->library->openWorkspace(m_bookPath)).ok());
    QVERIFY(m_f->book->hasBook());
}

// rowOfPath takes an absolute path; the result is negative when the path is not shown, which click
// checks.
int TestExplorerPanel::row(const QString& rel) const
{
    return m_panel->model()->rowOfPath(m_bookPath + QLatin1Char('/') + rel);
}

// Rows for which the model gives no node, such as the root row in the lists compared below, are
// left out.
QStringList TestExplorerPanel::shownRels() const
{
    QStringList out;
    const ExplorerModel* model = m_panel->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (const FileNode* n = model->node(i))
            out.append(n->rel);
    }
    return out;
}

// Scrolls the row into view first, then aims 60 px in from its left so the click lands on the
// name, not on a hover button.
QPoint TestExplorerPanel::rowCentre(int row) const
{
    ExplorerTree* tree = m_panel->tree();
    tree->scrollTo(m_panel->model()->index(row));
    // Left of the hover buttons, on the name.
    const QRect r = tree->rowRect(row);
    return QPoint(r.left() + 60, r.center().y());
}

void TestExplorerPanel::click(int row)
{
    QVERIFY(row >= 0);
    QTest::mouseClick(m_panel->tree()->viewport(), Qt::LeftButton, {}, rowCentre(row));
}

// A negative row aims 20 px in and 10 px above the viewport's bottom, clear of any row, so the
// blank-area menu opens. The event goes straight to the viewport and the menu must then be open.
void TestExplorerPanel::rightClick(int row)
{
    QWidget* viewport = m_panel->tree()->viewport();
    const QPoint pos = row >= 0 ? rowCentre(row) : QPoint(20, viewport->height() - 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    QVERIFY(m_panel->menu()->isOpen());
}

// The returned pointer is into the open panel's entry list; it is null when no menu panel is open
// or no entry has the id.
const MenuEntry* TestExplorerPanel::entry(const QString& id) const
{
    MenuPanel* panel = m_panel->menu()->panel();
    if (!panel)
        return nullptr;
    for (const MenuEntry& e : panel->entries()) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

void TestExplorerPanel::choose(const QString& id, const QString& subId)
{
    MenuPanel* panel = m_panel->menu()->panel();
    QVERIFY(panel);
    // The loop does not stop at the first match, so when ids repeat the last matching entry is
    // used.
    int index = -1;
    for (int i = 0; i < int(panel->entries().size()); ++i) {
        if (panel->entries()[std::size_t(i)].id == id)
            index = i;
    }
    QVERIFY2(index >= 0, qPrintable(id));
    const QPoint at = panel->entryRect(index).center();
    if (subId.isEmpty()) {
        QTest::mouseClick(panel, Qt::LeftButton, {}, at);
        return;
    }
    // From elsewhere first: a move to where the pointer already is sends nothing.
    QTest::mouseMove(panel, QPoint(1, 1));
    QTest::mouseMove(panel, at);
    // The hover opened the submenu; its panel is read from the menu.
    MenuPanel* sub = m_panel->menu()->submenuPanel();
    QVERIFY(sub);
    for (int i = 0; i < int(sub->entries().size()); ++i) {
        if (sub->entries()[std::size_t(i)].id == subId) {
            QTest::mouseClick(sub, Qt::LeftButton, {}, sub->entryRect(i).center());
            return;
        }
    }
    // Fails the test when the submenu has no entry with subId.
    QFAIL(qPrintable(QStringLiteral("no submenu entry ") + subId));
}

void TestExplorerPanel::rowWords_data()
{
    QTest::addColumn<qint64>("words");
    QTest::addColumn<QString>("text");
    // Counts below 1000 show as they are, and larger ones as thousands with one decimal, half
    // rounding up: 1050 gives 1.1k, and 1999 gives 2.0k, not 1.10k or 1.9k.
    QTest::newRow("below a thousand") << qint64(999) << QStringLiteral("999");
    QTest::newRow("a thousand") << qint64(1000) << QStringLiteral("1.0k");
    QTest::newRow("one decimal") << qint64(12345) << QStringLiteral("12.3k");
    QTest::newRow("half rounds up") << qint64(1050) << QStringLiteral("1.1k");
    QTest::newRow("just below the next thousand") << qint64(1999) << QStringLiteral("2.0k");
}

void TestExplorerPanel::rowWords()
{
    QFETCH(qint64, words);
    QFETCH(QString, text);
    QCOMPARE(ExplorerFormat::rowWords(words), text);
}

void TestExplorerPanel::targetFromAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("target");
    // Only ASCII digits are kept and every other character is dropped, with no unit applied. So
    // "30万" gives 30, "约 12.5 万字" gives 125 because the dot goes too, full-width digits give 0,
    // and an overlong run stops at 9×10^18.
    QTest::newRow("30万") << QStringLiteral("30万") << qint64(30);
    QTest::newRow("grouped") << QStringLiteral("300,000") << qint64(300000);
    QTest::newRow("full-width digits dropped") << QStringLiteral("３０万") << qint64(0);
    QTest::newRow("no digit") << QStringLiteral("很多") << qint64(0);
    QTest::newRow("mixed") << QStringLiteral("约 12.5 万字") << qint64(125);
    QTest::newRow("too many digits") << QStringLiteral("99999999999999999999999")
                                     << qint64(9'000'000'000'000'000);
}

void TestExplorerPanel::targetFromAnswer()
{
    QFETCH(QString, answer);
    QFETCH(qint64, target);
    QCOMPARE(ExplorerFormat::targetFromAnswer(answer), target);
}

void TestExplorerPanel::progressFigures_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("percent");
    // Figures are in units of 10,000 ("w"). The total gets one decimal and the target none,
    // rounded, so 15,000 shows as "2w". The percent is total over target, capped at 100: 123456 /
    // 300000 × 100 = 41.152.
    QTest::newRow("with a target") << qint64(123456) << qint64(300000) << QStringLiteral("12.3w / 30w")
                                   << 41.152;
    // With no target the text has no target part and ends in a space, and the percent is 0.
    QTest::newRow("no target") << qint64(5000) << qint64(0) << QStringLiteral("0.5w ") << 0.0;
    QTest::newRow("past the target") << qint64(400000) << qint64(300000) << QStringLiteral("40.0w / 30w")
                                     << 100.0;
    QTest::newRow("nothing yet") << qint64(0) << qint64(15000) << QStringLiteral("0.0w / 2w") << 0.0;
}

void TestExplorerPanel::progressFigures()
{
    QFETCH(qint64, total);
    QFETCH(qint64, target);
    QFETCH(QString, text);
    QFETCH(double, percent);
    ProgressFooter footer;
    footer.setFigures(total, target);
    QCOMPARE(footer.text(), text);
    QCOMPARE(footer.percent(), percent);
}

void TestExplorerPanel::noBookAndEmptyBook()
{
    // Before any book opens, the model is empty and the progress footer hidden.
    QCOMPARE(m_panel->model()->rowCount(), 0);
    QVERIFY(!m_panel->footer()->isVisible());
    openBook({});
    // .zentora is seeded with the book, so empty it out to see the empty state.
    QVERIFY(QDir(m_bookPath + QStringLiteral("/.zentora")).removeRecursively());
    // refresh is awaited so the model reflects the emptied folder.
    QCoro::waitFor(m_f->book->refresh());
    QCOMPARE(m_panel->model()->rowCount(), 1); // the root row alone
    QVERIFY(m_panel->model()->showsEmptyBook());
    QVERIFY(m_panel->footer()->isVisible());
    QCOMPARE(m_panel->model()->index(0).data().toString(), QStringLiteral("长夜"));
}

void TestExplorerPanel::clicksOpenFoldersAndDocuments()
{
    openBook({QStringLiteral("卷一/第1章.md"), QStringLiteral("空卷/"), QStringLiteral("序.md")});
    BookStore& book = *m_f->book;
    // .zentora is listed first, then the folders, then the top-level file.
    QCOMPARE(shownRels(), (QStringList{QStringLiteral(".zentora"), QStringLiteral("卷一"),
                                       QStringLiteral("空卷"), QStringLiteral("序.md")}));

    // A folder without children has no chevron, yet a click flips its open state.
    const int empty = row(QStringLiteral("空卷"));
    QVERIFY(!m_panel->model()->index(empty).data(ExplorerModel::HasChildrenRole).toBool());
    click(empty);
    // The open state is kept in the book's state, keyed by relative path.
    QCOMPARE(book.state().expanded.value(QStringLiteral("空卷")), true);
    click(empty);
    QCOMPARE(book.state().expanded.value(QStringLiteral("空卷")), false);

    click(row(QStringLiteral("卷一")));
    QVERIFY(row(QStringLiteral("卷一/第1章.md")) > row(QStringLiteral("卷一")));
    // A chapter inside a top-level folder sits at level 2.
    QCOMPARE(
        m_panel->model()->index(row(QStringLiteral("卷一/第1章.md"))).data(ExplorerModel::LevelRole).toInt(),
        2);

    click(row(QStringLiteral("卷一/第1章.md")));
    QCOMPARE(book.state().activeDoc, m_bookPath + QStringLiteral("/卷一/第1章.md"));
    QVERIFY(m_panel->model()
                ->index(row(QStringLiteral("卷一/第1章.md")))
                .data(ExplorerModel::ActiveRole)
                .toBool());
    // Only the opened document's row is marked active.
    QVERIFY(!m_panel->model()->index(row(QStringLiteral("序.md"))).data(ExplorerModel::ActiveRole).toBool());

    // The root row folds the whole book.
    click(0);
    // A missing root key counts as open, so the default true makes the check fail unless the root
    // was folded.
    QCOMPARE(book.state().expanded.value(ExplorerModel::rootKey, true), false);
    QCOMPARE(m_panel->model()->rowCount(), 1);
    click(0);
    QVERIFY(shownRels().contains(QStringLiteral("序.md")));
}

void TestExplorerPanel::zentoraFolderIsListed()
{
    openBook({QStringLiteral("第1章.md")});
    click(row(QStringLiteral(".zentora")));
    const int rules = row(QStringLiteral(".zentora/rules.md"));
    QVERIFY(rules > 0);
    click(rules);
    QCOMPARE(m_f->book->state().activeDoc, m_bookPath + QStringLiteral("/.zentora/rules.md"));
    // The document loads asynchronously, so the check waits for the seeded rules file's content.
    QTRY_VERIFY(m_f->book->state().content.startsWith(QStringLiteral("# 项目规则")));
}

void TestExplorerPanel::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("shown");

    const QStringList both{QStringLiteral("卷一"), QStringLiteral("卷一/设定")};
    // The filter matches names, ignoring letter case, and only among rows already open. It never
    // opens a folder: 人物.md stays hidden in the last row because 设定 is closed.
    QTest::newRow("empty lists everything open")
        << QString() << both << QStringList{QStringLiteral("卷一"),
                                            QStringLiteral("卷一/设定"),
                                            QStringLiteral("卷一/设定/人物.md"),
                                            QStringLiteral("卷一/第1章.md"),
                                            QStringLiteral("卷一/序.md"),
                                            QStringLiteral("卷一/notes.txt"),
                                            QStringLiteral("序.md")};
    // Top level stays whatever the filter; inside, 序.md goes and a folder with children stays.
    QTest::newRow("章") << QStringLiteral("章") << both
                        << QStringList{QStringLiteral("卷一"), QStringLiteral("卷一/设定"),
                                       QStringLiteral("卷一/第1章.md"), QStringLiteral("序.md")};
    QTest::newRow("letter case ignored")
        << QStringLiteral("NOTES") << QStringList{QStringLiteral("卷一")}
        << QStringList{QStringLiteral("卷一"), QStringLiteral("卷一/设定"), QStringLiteral("卷一/notes.txt"),
                       QStringLiteral("序.md")};
    QTest::newRow("no folder opened by the filter")
        << QStringLiteral("人物") << QStringList{QStringLiteral("卷一")}
        << QStringList{QStringLiteral("卷一"), QStringLiteral("卷一/设定"), QStringLiteral("序.md")};
}

void TestExplorerPanel::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, open);
    QFETCH(QStringList, shown);
    openBook({QStringLiteral("卷一/第1章.md"), QStringLiteral("卷一/序.md"),
              QStringLiteral("卷一/设定/人物.md"), QStringLiteral("卷一/notes.txt"),
              QStringLiteral("序.md")});
    for (const QString& rel : open)
        m_f->book->setExpanded(rel, true);
    typeText(m_panel->filterField(), text);
    QStringList rels = shownRels();
    // .zentora is dropped before comparing because it is always at the top level.
    rels.removeAll(QStringLiteral(".zentora"));
    QCOMPARE(rels, shown);
}

void TestExplorerPanel::countsAndStatusDots()
{
    // The long chapter holds 1000 copies of one character and the short one 999, putting them on
    // either side of the 1k display switch.
    openBook({QStringLiteral("卷一/长.md"), QStringLiteral("短.md"), QStringLiteral("空.md")},
             {{QStringLiteral("卷一/长.md"), QString(1000, QChar(0x5b57))},
              {QStringLiteral("短.md"), QString(999, QChar(0x5b57))}});
    const ExplorerModel& model = *m_panel->model();
    auto at = [&](const QString& rel) { return model.index(row(rel)); };
    QCOMPARE(at(QStringLiteral("短.md")).data(ExplorerModel::WordsRole).toLongLong(), 999);
    // A folder's count is the sum of its chapters: 1000.
    QCOMPARE(at(QStringLiteral("卷一")).data(ExplorerModel::WordsRole).toLongLong(), 1000);
    const QRect r = m_panel->tree()->rowRect(row(QStringLiteral("短.md")));
    // A count shows unless hovered; an entry without words has none.
    QVERIFY(!ExplorerRow::parts(at(QStringLiteral("短.md")), r, false).count.isEmpty());
    QVERIFY(ExplorerRow::parts(at(QStringLiteral("短.md")), r, true).count.isEmpty());
    QVERIFY(ExplorerRow::parts(at(QStringLiteral("空.md")), r, false).count.isEmpty());

    // Draft shows no dot; another status shows one whose tooltip is the value.
    QVERIFY(ExplorerRow::parts(at(QStringLiteral("短.md")), r, false).dot.isEmpty());
    m_f->book->setStatus(QStringLiteral("短.md"), QStringLiteral("revising"));
    const ExplorerRow::Parts parts = ExplorerRow::parts(at(QStringLiteral("短.md")), r, false);
    QVERIFY(!parts.dot.isEmpty());
    QCOMPARE(ExplorerDelegate::tooltipAt(at(QStringLiteral("短.md")), r, parts.dot.center(), false),
             QStringLiteral("revising"));
    // "revising" takes the running state colour, and an unknown status such as "legacy" gets a
    // fully transparent colour.
    QCOMPARE(ExplorerRow::statusColour(QStringLiteral("revising")), Theme::stateRunning);

    // The entry menu tells the words, grouped, and does nothing with them.
    rightClick(row(QStringLiteral("卷一")));
    const MenuEntry* words = entry(QStringLiteral("words"));
    QVERIFY(words);
    // The folder's count is grouped with a comma and the entry is disabled.
    QCOMPARE(words->cn, QStringLiteral("字数 1,000"));
    QVERIFY(words->disabled);
    QVERIFY(!entry(QStringLiteral("quote"))); // folders are not quoted
    m_panel->menu()->close();
    QCOMPARE(ExplorerRow::statusColour(QStringLiteral("legacy")).alpha(), 0);
}

void TestExplorerPanel::linksLeadingOutAreMarkedAndNotCounted()
{
    openBook({QStringLiteral("正文/第1章.md")},
             {{QStringLiteral("正文/第1章.md"), QString(10, QChar(0x5b57))}});
    // One link points to a file outside the book and one to a folder outside it.
    const QString elsewhere = m_f->root.path() + QStringLiteral("/别处");
    writeFixture(elsewhere + QStringLiteral("/secret.md"), QString(1000, QChar(0x5916)).toUtf8());
    QVERIFY(
        QFile::link(elsewhere + QStringLiteral("/secret.md"), m_bookPath + QStringLiteral("/正文/链接.md")));
    QVERIFY(QFile::link(elsewhere, m_bookPath + QStringLiteral("/外部")));
    QCoro::waitFor(m_f->book->refresh());
    click(row(QStringLiteral("正文")));
    click(row(QStringLiteral("外部")));

    const ExplorerModel& model = *m_panel->model();
    ExplorerTree* tree = m_panel->tree();
    auto at = [&](const QString& rel) { return model.index(row(rel)); };
    for (const QString& rel :
         {QStringLiteral("正文/链接.md"), QStringLiteral("外部"), QStringLiteral("外部/secret.md")}) {
        // Each linked row is listed, marked as outside and counted as zero words.
        QVERIFY2(row(rel) > 0, qPrintable(rel));
        QVERIFY2(at(rel).data(ExplorerModel::OutsideRole).toBool(), qPrintable(rel));
        QCOMPARE(at(rel).data(ExplorerModel::WordsRole).toLongLong(), 0);
        const QRect r = tree->rowRect(row(rel));
        // The outside mark shows whether or not the row is hovered, and a count never does; the
        // mark's tooltip says the link leads outside.
        for (const bool hovered : {false, true}) {
            const ExplorerRow::Parts parts = ExplorerRow::parts(at(rel), r, hovered);
            QVERIFY(!parts.outside.isEmpty());
            QVERIFY(parts.count.isEmpty());
            QCOMPARE(ExplorerDelegate::tooltipAt(at(rel), r, parts.outside.center(), hovered),
                     QStringLiteral("链接指向作品之外 Link leads outside the book"));
        }
    }
    // The book's own chapter is unmarked and is all that counts.
    QVERIFY(!at(QStringLiteral("正文/第1章.md")).data(ExplorerModel::OutsideRole).toBool());
    const QRect own = tree->rowRect(row(QStringLiteral("正文/第1章.md")));
    QVERIFY(ExplorerRow::parts(at(QStringLiteral("正文/第1章.md")), own, false).outside.isEmpty());
    // Only the book's own ten characters count, in the folder and in the book's total.
    QCOMPARE(at(QStringLiteral("正文")).data(ExplorerModel::WordsRole).toLongLong(), 10);
    QCOMPARE(m_f->book->state().totalWords, 10);

    // The mark is drawn in the faint ink (the row painted on a clear image).
    const QModelIndex linked = at(QStringLiteral("正文/链接.md"));
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), tree->rowRect(linked.row()).size());
    // The row is painted on a transparent image so any inked pixel belongs to the delegate.
    QImage shot(option.rect.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    {
        QPainter painter(&shot);
        tree->itemDelegate()->paint(&painter, option, linked);
    }
    // When ZENTORA_TEST_SHOTS is set, an eight-times enlarged copy is saved for a person to look
    // at.
    if (qEnvironmentVariableIsSet("ZENTORA_TEST_SHOTS"))
        shot.scaled(shot.size() * 8).save(QStringLiteral("/tmp/explorer-outside-row.png"));
    const QRect mark = ExplorerRow::parts(linked, option.rect, false).outside;
    int inked = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y) {
        for (int x = mark.left(); x <= mark.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Pixels under alpha 96 are skipped as edges or background; every other pixel in the
            // mark must be within 8 of the faint ink's red and blue.
            if (c.alpha() < 96)
                continue;
            ++inked;
            QVERIFY(std::abs(c.red() - Theme::inkFaint.red()) <= 8 &&
                    std::abs(c.blue() - Theme::inkFaint.blue()) <= 8);
        }
    }
    // At least one pixel must be inked, or the colour check above would pass on an empty mark.
    QVERIFY(inked > 0);
}

void TestExplorerPanel::oneChapterChangeRedrawsOnlyItsRows()
{
    openBook({QStringLiteral("卷一/第1章.md"), QStringLiteral("卷一/第2章.md"), QStringLiteral("序.md")});
    m_f->book->setExpanded(QStringLiteral("卷一"), true);
    click(row(QStringLiteral("卷一/第1章.md")));
    // The chapter must be cached before its content is updated.
    QTRY_VERIFY(m_f->book->isCached(m_bookPath + QStringLiteral("/卷一/第1章.md")));
    ExplorerModel& model = *m_panel->model();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // Five new characters: only the chapter's row and its folder's row report changes, with no
    // model reset, and the chapter counts 5.
    m_f->book->updateContent(QStringLiteral("新写的一段"));
    QCOMPARE(resets.size(), 0);
    QSet<int> rows;
    for (const auto& args : changes)
        rows.insert(args.at(0).value<QModelIndex>().row());
    QCOMPARE(rows, (QSet<int>{row(QStringLiteral("卷一")), row(QStringLiteral("卷一/第1章.md"))}));
    QCOMPARE(model.index(row(QStringLiteral("卷一/第1章.md"))).data(ExplorerModel::WordsRole).toLongLong(),
             5);

    changes.clear();
    // A status change redraws just that one row.
    m_f->book->setStatus(QStringLiteral("序.md"), QStringLiteral("done"));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), row(QStringLiteral("序.md")));
}

void TestExplorerPanel::hoverButtonsDoNotClickTheRow_data()
{
    QTest::addColumn<QString>("rel");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("created");
    QTest::newRow("new subfolder") << QStringLiteral("卷一") << QStringLiteral("new-subfolder")
                                   << QStringLiteral("卷一/新");
    QTest::newRow("new chapter") << QStringLiteral("卷一") << QStringLiteral("new-chapter")
                                 << QStringLiteral("卷一/新.md");
    QTest::newRow("new chapter here, nested")
        << QStringLiteral("卷一/第1章.md") << QStringLiteral("new-chapter-here")
        << QStringLiteral("卷一/新.md");
    QTest::newRow("new chapter here, top level")
        << QStringLiteral("序.md") << QStringLiteral("new-chapter-here") << QStringLiteral("新.md");
}

void TestExplorerPanel::hoverButtonsDoNotClickTheRow()
{
    QFETCH(QString, rel);
    QFETCH(QString, button);
    QFETCH(QString, created);
    openBook({QStringLiteral("卷一/第1章.md"), QStringLiteral("序.md")});
    m_f->book->setExpanded(QStringLiteral("卷一"), true);
    // The queued reply answers the name prompt the button opens.
    m_f->answers->replies.push_back(QStringLiteral("新"));
    ExplorerTree* tree = m_panel->tree();
    const int r = row(rel);
    // buttonCentre gives a null point when the row has no such button, which fails the check.
    const QPoint at = tree->buttonCentre(r, button);
    QVERIFY(!at.isNull());
    // Hovering first makes the tree show the row's buttons.
    QTest::mouseMove(tree->viewport(), at);
    QCOMPARE(tree->hoveredRow(), r);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(m_f->exists(m_bookPath + QLatin1Char('/') + created));
    // The row itself was not clicked: the folder stayed open, the file was not opened by it.
    QCOMPARE(m_f->book->state().expanded.value(QStringLiteral("卷一")), true);
    // A new folder leaves no document active, while a new chapter is opened.
    if (!created.endsWith(QStringLiteral(".md")))
        QVERIFY(m_f->book->state().activeDoc.isEmpty());
    else
        QTRY_COMPARE(m_f->book->state().activeDoc, m_bookPath + QLatin1Char('/') + created);
}

void TestExplorerPanel::entryMenu_data()
{
    QTest::addColumn<QString>("rel");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("subId");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("exists");  // a rel path that exists afterwards
    QTest::addColumn<QString>("missing"); // a rel path gone afterwards
    QTest::addColumn<QString>("status");  // the entry's status afterwards
    QTest::newRow("new subfolder") << "卷一"
                                   << "new-subfolder"
                                   << ""
                                   << "设定"
                                   << "卷一/设定"
                                   << ""
                                   << "";
    QTest::newRow("new chapter") << "卷一"
                                 << "new-chapter"
                                 << ""
                                 << "第2章"
                                 << "卷一/第2章.md"
                                 << ""
                                 << "";
    QTest::newRow("rename") << "序.md"
                            << "rename"
                            << ""
                            << "楔子"
                            << "楔子.md"
                            << "序.md"
                            << "";
    // With no reply queued the rename keeps nothing and the file keeps its name.
    QTest::newRow("rename cancelled") << "序.md"
                                      << "rename"
                                      << ""
                                      << ""
                                      << "序.md"
                                      << ""
                                      << "";
    QTest::newRow("trash") << "序.md"
                           << "trash"
                           << ""
                           << ""
                           << ""
                           << "序.md"
                           << "";
    // Trashing a folder removes its chapter with it.
    QTest::newRow("trash a folder") << "卷一"
                                    << "trash"
                                    << ""
                                    << ""
                                    << ""
                                    << "卷一/第1章.md"
                                    << "";
    QTest::newRow("status revising") << "序.md"
                                     << "status"
                                     << "revising"
                                     << ""
                                     << ""
                                     << ""
                                     << "revising";
    QTest::newRow("status done") << "卷一"
                                 << "status"
                                 << "done"
                                 << ""
                                 << ""
                                 << ""
                                 << "done";
    QTest::newRow("status discarded") << "序.md"
                                      << "status"
                                      << "discarded"
                                      << ""
                                      << ""
                                      << ""
                                      << "discarded";
    QTest::newRow("status draft") << "序.md"
                                  << "status"
                                  << "draft"
                                  << ""
                                  << ""
                                  << ""
                                  << "draft";
    QTest::newRow("quote") << "序.md"
                           << "quote"
                           << ""
                           << ""
                           << "序.md"
                           << ""
                           << "";
}

void TestExplorerPanel::entryMenu()
{
    QFETCH(QString, rel);
    QFETCH(QString, id);
    QFETCH(QString, subId);
    QFETCH(QString, reply);
    QFETCH(QString, exists);
    QFETCH(QString, missing);
    QFETCH(QString, status);
    openBook({QStringLiteral("卷一/第1章.md"), QStringLiteral("序.md")});
    if (!reply.isEmpty())
        m_f->answers->replies.push_back(reply);
    rightClick(row(rel));
    choose(id, subId);
    // Choosing any entry closes the menu.
    QVERIFY(!m_panel->menu()->isOpen());
    if (!exists.isEmpty())
        QTRY_VERIFY(m_f->exists(m_bookPath + QLatin1Char('/') + exists));
    if (!missing.isEmpty())
        QTRY_VERIFY(!m_f->exists(m_bookPath + QLatin1Char('/') + missing));
    // Statuses are keyed by the entry's relative path.
    if (!status.isEmpty())
        QCOMPARE(m_f->book->state().statusByPath.value(rel), status);
    if (id == QLatin1String("trash")) {
        // Moving to the trash asks nothing.
        QVERIFY(m_f->answers->seen.isEmpty());
        // The trashed folder counts as one item.
        QCOMPARE(m_f->book->listTrash().size(), 1);
    }
    if (id == QLatin1String("quote")) {
        QCOMPARE(m_f->book->state().activeDoc, m_bookPath + QStringLiteral("/序.md"));
        // Quoting opens the chapter and makes it the chat's context reference.
        QCOMPARE(m_chats->state().contextRef, m_bookPath + QStringLiteral("/序.md"));
    }
    if (id == QLatin1String("rename")) {
        QCOMPARE(m_f->answers->seen.size(), 1);
        QCOMPARE(m_f->answers->seen[0].title, QStringLiteral("重命名 Rename"));
        QCOMPARE(m_f->answers->seen[0].defaultValue, QStringLiteral("序.md"));
        QCOMPARE(m_f->answers->seen[0].placeholder, QStringLiteral("新名称 New name"));
    }
}

void TestExplorerPanel::rootMenu_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<QString>("title");
    // The existing target is 120,000. "30万" gives 30 because the unit is not applied, and a
    // cancelled prompt keeps 120,000.
    QTest::newRow("target 30万") << "target"
                                 << "30万" << qint64(30) << "长夜";
    QTest::newRow("target 300,000") << "target"
                                    << "300,000" << qint64(300000) << "长夜";
    QTest::newRow("target unchanged answer") << "target"
                                             << "120000" << qint64(120000) << "长夜";
    QTest::newRow("target cancelled") << "target"
                                      << "" << qint64(120000) << "长夜";
    QTest::newRow("rename book") << "rename-book"
                                 << "长夜将尽" << qint64(120000) << "长夜将尽";
    QTest::newRow("rename book cancelled") << "rename-book"
                                           << "" << qint64(120000) << "长夜";
}

void TestExplorerPanel::rootMenu()
{
    QFETCH(QString, id);
    QFETCH(QString, reply);
    QFETCH(qint64, target);
    QFETCH(QString, title);
    openBook({QStringLiteral("序.md")});
    m_f->book->setTargetWords(120000);
    if (!reply.isEmpty())
        m_f->answers->replies.push_back(reply);
    rightClick(0);
    choose(id);
    // Exactly one prompt is asked, whatever the row.
    QTRY_COMPARE(m_f->answers->seen.size(), 1);
    const DialogRequest& asked = m_f->answers->seen[0];
    if (id == QLatin1String("target")) {
        QCOMPARE(asked.title, QStringLiteral("设置目标字数 Set Target Words"));
        QCOMPARE(asked.message, QStringLiteral("进度条 = 全部 .md 字数 / 目标字数。"));
        QCOMPARE(asked.defaultValue, QStringLiteral("120000"));
        QCOMPARE(asked.placeholder, QStringLiteral("目标字数（如 300000）"));
    } else {
        QCOMPARE(asked.title, QStringLiteral("重命名作品 Rename Book"));
        QCOMPARE(asked.defaultValue, QStringLiteral("长夜"));
        QCOMPARE(asked.placeholder, QStringLiteral("书名 Book title"));
    }
    QTRY_COMPARE(m_f->book->state().targetWords, target);
    QTRY_COMPARE(m_f->book->state().bookTitle, title);
    // A new title reaches the book state, the library entry and the root row.
    QCOMPARE(m_f->library->activeEntry()->title, title);
    QCOMPARE(m_panel->model()->index(0).data().toString(), title);
}

void TestExplorerPanel::rootPlusOpensTheBlankMenu()
{
    openBook({QStringLiteral("序.md")});
    ExplorerTree* tree = m_panel->tree();
    // The root row's "new" button opens the blank-area menu rather than folding the root.
    const QPoint plus = tree->buttonCentre(0, QStringLiteral("new"));
    QTest::mouseMove(tree->viewport(), plus);
    QCOMPARE(ExplorerDelegate::tooltipAt(m_panel->model()->index(0), tree->rowRect(0), plus, true),
             QStringLiteral("新建 New…"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, plus);
    QVERIFY(m_panel->menu()->isOpen());
    QVERIFY(entry(QStringLiteral("new-folder")) && entry(QStringLiteral("refresh")));
    // The root stayed open: the button did not click the row.
    QVERIFY(m_f->book->state().expanded.value(ExplorerModel::rootKey, true));
}

void TestExplorerPanel::switchSubmenu()
{
    // Another book is opened first so the library lists two; openBook then makes 长夜 the active
    // one.
    const QString other = m_f->makeBook(QStringLiteral("短篇"), {QStringLiteral("一.md")});
    QVERIFY(waitResult(m_f->library->openWorkspace(other)).ok());
    openBook({QStringLiteral("序.md")});
    rightClick(0);
    QCOMPARE(entry(QStringLiteral("remove-recent"))->danger, true);
    const MenuEntry* sw = entry(QStringLiteral("switch"));
    QVERIFY(sw);
    QStringList titles;
    for (const MenuEntry& e : sw->submenu)
        titles.append(e.cn + QLatin1Char('|') + e.en + QLatin1Char('|') + e.icon);
    // The active book gets a check icon and the others a folder, followed by open-folder and
    // new-book entries.
    QCOMPARE(titles, (QStringList{QStringLiteral("长夜||check"), QStringLiteral("短篇||folder"),
                                  QStringLiteral("打开文件夹…|Open Folder…|folder"),
                                  QStringLiteral("新建作品（建文件夹）|New Book|plus")}));
    const QString otherId = m_f->library->state().workspaces.at(1).id;
    // Workspace entries are keyed "workspace-" plus the library entry's id.
    choose(QStringLiteral("switch"), QStringLiteral("workspace-") + otherId);
    QTRY_COMPARE(m_f->book->state().workspacePath, other);
    QTRY_COMPARE(m_panel->model()->index(0).data().toString(), QStringLiteral("短篇"));

    // Remove from Recent asks once, in the danger style; no keeps the book.
    rightClick(0);
    // No reply is queued, so the prompt is refused and both books remain.
    choose(QStringLiteral("remove-recent"));
    QTRY_COMPARE(m_f->answers->seen.size(), 1);
    const DialogRequest& asked = m_f->answers->seen[0];
    QCOMPARE(asked.title, QStringLiteral("从最近移除 Remove from Recent"));
    QCOMPARE(asked.message, QStringLiteral("从最近列表移除《短篇》？磁盘文件夹不会被删除。\n\"短篇\" will be "
                                           "removed from recent. The folder on disk is kept."));
    QCOMPARE(asked.okText, QStringLiteral("移除 Remove"));
    QVERIFY(asked.danger);
    QCOMPARE(m_f->library->state().workspaces.size(), 2);
    m_f->answers->replies.push_back(QStringLiteral("yes"));
    rightClick(0);
    choose(QStringLiteral("remove-recent"));
    QTRY_COMPARE(m_f->library->state().workspaces.size(), 1);
    // Removing the active book leaves no active id, and its folder stays on disk.
    QVERIFY(m_f->library->state().activeId.isEmpty());
    QVERIFY(QDir(other).exists());

    // With nobody in the list the submenu says so.
    m_f->library->removeRecent(m_f->library->state().workspaces.at(0).id);
    // With the list empty, the submenu is built directly, and its one disabled entry says there is
    // nothing recent.
    const MenuEntries empty = ExplorerMenus{*m_f->book, *m_f->library, *m_chats, *m_f->ui}.switchSubmenu();
    QCOMPARE(empty.front().cn, QStringLiteral("暂无最近项目"));
    QVERIFY(empty.front().disabled);
}

void TestExplorerPanel::blankMenu_data()
{
    QTest::addColumn<bool>("withBook");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("ids");
    // With a book open the blank menu offers new folder, new chapter and refresh; without one it
    // offers open folder and new book.
    const QStringList open{QStringLiteral("new-folder"), QStringLiteral("new-chapter"),
                           QStringLiteral("refresh")};
    const QStringList closed{QStringLiteral("open-folder"), QStringLiteral("new-book")};
    QTest::newRow("new folder") << true << "new-folder" << open;
    QTest::newRow("new chapter") << true << "new-chapter" << open;
    QTest::newRow("refresh") << true << "refresh" << open;
    QTest::newRow("open folder") << false << "open-folder" << closed;
    QTest::newRow("new book") << false << "new-book" << closed;
}

void TestExplorerPanel::blankMenu()
{
    QFETCH(bool, withBook);
    QFETCH(QString, id);
    QFETCH(QStringList, ids);
    if (withBook)
        openBook({QStringLiteral("序.md")});
    rightClick(-1);
    QStringList shown;
    for (const MenuEntry& e : m_panel->menu()->panel()->entries())
        shown.append(e.id);
    QCOMPARE(shown, ids);

    // Both answers are queued for every row: the reply names a new folder or chapter, and the
    // folder-picker answer serves open folder and new book.
    const QString added = m_f->path(QStringLiteral("新书"));
    m_f->answers->replies.push_back(QStringLiteral("新书"));
    m_f->dialogs->answers.push_back(added);
    // A file written behind the store's back appears only after the refresh.
    if (id == QLatin1String("refresh"))
        writeFixture(m_bookPath + QStringLiteral("/外来.md"), "外面写的");
    choose(id);
    if (id == QLatin1String("new-folder"))
        QTRY_VERIFY(m_f->exists(m_bookPath + QStringLiteral("/新书")));
    else if (id == QLatin1String("new-chapter"))
        QTRY_VERIFY(m_f->exists(m_bookPath + QStringLiteral("/新书.md")));
    else if (id == QLatin1String("refresh"))
        QTRY_VERIFY(row(QStringLiteral("外来.md")) > 0);
    else
        QTRY_COMPARE(m_f->book->state().workspacePath, added);
}

void TestExplorerPanel::trash()
{
    openBook({QStringLiteral("卷一/第1章.md"), QStringLiteral("序.md"), QStringLiteral("跋.md")});
    TrashSection* section = m_panel->trash();
    auto header = [&] { return static_cast<QWidget*>(section->header()); };
    QCOMPARE(section->entries().size(), 0);

    // Closed, the list is not loaded: the count stays at what was last loaded.
    waitResult([&]() -> QCoro::Task<bool> {
        co_await m_f->book->deleteNode(m_bookPath + QStringLiteral("/序.md"));
        co_return true;
    }());
    QCOMPARE(section->entries().size(), 0);
    QTest::mouseClick(header(), Qt::LeftButton);
    QVERIFY(section->isOpen());
    QCOMPARE(section->entries().size(), 1);

    // Open, a change of the tree reloads it; the newest comes first.
    m_f->book->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(60); });
    rightClick(row(QStringLiteral("跋.md")));
    choose(QStringLiteral("trash"));
    QTRY_COMPARE(section->entries().size(), 2);
    QCOMPARE(section->entries().at(0).rel, QStringLiteral("跋.md"));

    // Restore and delete forever act at once, asking nothing.
    TrashList* list = section->list();
    // Hovering first shows the row's buttons so the click reaches restore.
    QTest::mouseMove(list, list->buttonCentre(0, QStringLiteral("restore")));
    QTest::mouseClick(list, Qt::LeftButton, {}, list->buttonCentre(0, QStringLiteral("restore")));
    QTRY_VERIFY(m_f->exists(m_bookPath + QStringLiteral("/跋.md")));
    QTRY_COMPARE(section->entries().size(), 1);
    // Purging is immediate, so no QTRY is needed and no prompt appears.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->buttonCentre(0, QStringLiteral("purge")));
    QCOMPARE(section->entries().size(), 0);
    QVERIFY(m_f->book->listTrash().isEmpty());
    QVERIFY(m_f->answers->seen.isEmpty());

    // Emptying asks once; no keeps everything, yes removes it all.
    rightClick(row(QStringLiteral("卷一")));
    choose(QStringLiteral("trash"));
    QTRY_COMPARE(section->entries().size(), 1);
    // No reply is queued, so the first empty request is refused and the one item stays.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->emptyButtonCentre());
    QTRY_COMPARE(m_f->answers->seen.size(), 1);
    const DialogRequest asked = m_f->answers->seen[0];
    QCOMPARE(asked.title, QStringLiteral("清空回收站 Empty Trash"));
    QCOMPARE(asked.message,
             QStringLiteral("彻底删除回收站内全部条目？不可撤销。\nPermanently delete all trash "
                            "items? This cannot be undone."));
    QCOMPARE(asked.okText, QStringLiteral("清空 Empty"));
    QVERIFY(asked.danger);
    // The dialog must be gone before the count is checked and the next click sent.
    QTRY_VERIFY(!m_f->ui->state().dialog);
    QCOMPARE(section->entries().size(), 1);
    m_f->answers->replies.push_back(QStringLiteral("yes"));
    QTest::mouseClick(list, Qt::LeftButton, {}, list->emptyButtonCentre());
    QTRY_COMPARE(section->entries().size(), 0);
    QVERIFY(m_f->book->listTrash().isEmpty());
    // Two prompts in all: one for each empty request.
    QCOMPARE(m_f->answers->seen.size(), 2);

    QTest::mouseClick(header(), Qt::LeftButton);
    QVERIFY(!section->isOpen());
}

void TestExplorerPanel::dragCarriesThePath()
{
    openBook({QStringLiteral("卷一/第1章.md")});
    m_f->book->setExpanded(QStringLiteral("卷一"), true);
    QWidget* viewport = m_panel->tree()->viewport();
    const int r = row(QStringLiteral("卷一/第1章.md"));
    const QPoint from = rowCentre(r);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The move goes 5 px past the drag distance, with the left button held, so the tree starts a
    // drag.
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 5, 0);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    // The drag object is found as a child of the tree; it is deleted below so the root check finds
    // none left over.
    auto* drag = m_panel->tree()->findChild<QDrag*>();
    QVERIFY(drag);
    // The drag carries the absolute path as UTF-8 and offers copy only.
    QCOMPARE(drag->mimeData()->data(ExplorerModel::mimeType),
             (m_bookPath + QStringLiteral("/卷一/第1章.md")).toUtf8());
    QCOMPARE(drag->supportedActions(), Qt::DropActions(Qt::CopyAction));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // A drag is not a click.
    QVERIFY(m_f->book->state().activeDoc.isEmpty());
    delete drag;

    // The root row stands for the book: it does not drag, and a press-and-move does not fold it.
    const QPoint root = rowCentre(0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, root);
    const QPoint away = root + QPoint(QApplication::startDragDistance() + 5, 0);
    QMouseEvent rootMove(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                         {});
    QApplication::sendEvent(viewport, &rootMove);
    QVERIFY(!m_panel->tree()->findChild<QDrag*>());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, away);
    QVERIFY(m_f->book->state().expanded.value(ExplorerModel::rootKey, true));
}

void TestExplorerPanel::toolRow()
{
    openBook({QStringLiteral("序.md")});
    QCOMPARE(m_panel->filterField()->placeholderText(), QStringLiteral("筛选 Filter…"));
    QCOMPARE(m_panel->refreshButton()->toolTip(), QStringLiteral("刷新资源管理器 Refresh"));
    QCOMPARE(m_panel->searchButton()->toolTip(), QStringLiteral("全项目搜索 Search (Ctrl+Shift+F)"));
    // The bottom area is opened on the log tab; the search button switches it to the search tab
    // and keeps it open.
    m_f->book->setBottomTab(QStringLiteral("log"));
    m_f->book->toggleBottom();
    QTest::mouseClick(m_panel->searchButton(), Qt::LeftButton);
    QCOMPARE(m_f->book->state().bottomTab, QStringLiteral("search"));
    QVERIFY(m_f->book->state().bottomOpen);
    // A file written outside the store appears after the refresh button is clicked.
    writeFixture(m_bookPath + QStringLiteral("/新来.md"), "x");
    QTest::mouseClick(m_panel->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY(row(QStringLiteral("新来.md")) > 0);
}

void TestExplorerPanel::startsAfreshAfterTheWelcomeScreen()
{
    openBook({QStringLiteral("序.md")});
    // A filter and an open trash section are set up so that reopening can be seen to reset both.
    typeText(m_panel->filterField(), QStringLiteral("序"));
    QTest::mouseClick(m_panel->trash()->header(), Qt::LeftButton);
    QVERIFY(m_panel->trash()->isOpen());
    // Hiding and showing the sidebar keeps them.
    m_f->book->toggleSidebar();
    m_f->book->toggleSidebar();
    QCOMPARE(m_panel->model()->filter(), QStringLiteral("序"));

    // Removing the active book from the recent list and opening it again clears the filter and
    // closes the trash.
    m_f->library->removeRecent(m_f->library->activeEntry()->id);
    QVERIFY(waitResult(m_f->library->openWorkspace(m_bookPath)).ok());
    QVERIFY(m_panel->filterField()->text().isEmpty());
    QVERIFY(m_panel->model()->filter().isEmpty());
    QVERIFY(!m_panel->trash()->isOpen());
}

void TestExplorerPanel::filterOverABigBook()
{
    QStringList files;
    // Volume numbers are zero-padded ("第01卷") and chapter numbers are not ("第1章"), 100 chapters in
    // each of 20 volumes.
    for (int v = 1; v <= 20; ++v) {
        for (int c = 1; c <= 100; ++c)
            files.append(QStringLiteral("第%1卷/第%2章.md").arg(v, 2, 10, QLatin1Char('0')).arg(c));
    }
    openBook(files);
    for (int v = 1; v <= 20; ++v)
        m_f->book->setExpanded(QStringLiteral("第%1卷").arg(v, 2, 10, QLatin1Char('0')), true);
    QCOMPARE(m_panel->model()->rowCount(), 1 + 1 + 20 + 2000); // root, .zentora, folders, chapters
    typeText(m_panel->filterField(), QStringLiteral("第99"));
    // Every folder stays (it has children); inside, only 第99章.md matches.
    QCOMPARE(m_panel->model()->rowCount(), 1 + 1 + 20 + 20);
    // The filter becomes "第9". Since chapters are not padded, it matches 第9章 and 第90章 to 第99章 but
    // not 第19章, and the padded volume names do not match it.
    QTest::keyClick(m_panel->filterField(), Qt::Key_Backspace);
    QCOMPARE(m_panel->model()->rowCount(), 1 + 1 + 20 + 20 * 11); // 第9章 and 第90–99章
}

QTEST_MAIN(TestExplorerPanel)
#include "tst_explorerpanel.moc"
