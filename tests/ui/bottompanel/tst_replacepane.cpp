/*
 * Drives the search tab's replace mode end to end on a four-file book. Each test builds its own
 * Panel, which loads the book and shows a BottomPanel. start then opens the tab, turns on replace,
 * types the query and the replacement, and waits until the replace engine is idle. lines flattens
 * the preview tree into file rows and indented hit rows. Confirmation answers are queued on the
 * fixture's dialogs before the click, and the files' bytes on disk are read back to see what
 * Replace All and Undo changed.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "pipeline/pipelinestore.h"
#include "support/bookfixture.h"
#include "ui/bottompanel/bottompanel.h"
#include "ui/bottompanel/replacepane.h"
#include "ui/bottompanel/searchview.h"
#include "ui/bottompanel/tabbutton.h"
#include "ui/shared/optiontoggle.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

using namespace Qt::StringLiterals;

// The search tab's replace mode as the author uses it: the toggle, the
// replacement and options, the hits checked off by keyboard, Replace All
// after the confirmation, and the undo it offers.
class TestReplacePane : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp); }
    void previewConfirmReplaceAndUndo();
    void declinedConfirmationChangesNothing();
    void invalidExpressionIsShown();

private:
    // The members are declared book, pipeline, panel, so the panel is destroyed first and the book
    // last.
    struct Panel
    {
        Panel()
        {
            f.put(u"第一卷/第1章.md"_s, u8(u"林深推门。\n林深坐下。\n"_s));
            f.put(u"第一卷/第2章.md"_s, u8(u"雨中的林深。\n"_s));
            f.put(u"序章.md"_s, u8(u"林深，序。\n"_s));
            // The rules file also contains 林深, yet the tests expect it never to be changed or
            // counted.
            f.put(u".zentora/rules.md"_s, u8(u"林深规则"_s));
            f.load();
            panel = std::make_unique<BottomPanel>(*f.store, pipeline);
            panel->resize(900, BottomPanel::tabRowHeight + 400);
            // Both the widget and the store's bottom size use 400, so the two stay in step.
            f.store->setPanelSize(u"bottom"_s, 400);
            panel->show();
            QApplication::setActiveWindow(panel.get());
        }
        SearchView* view() const { return panel->searchView(); }
        ReplacePane* pane() const { return view()->replacePane(); }
        void typeInto(QWidget* field, const QString& text) const
        {
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // Opens the tab and the replace mode and types both fields.
        bool start(const QString& find, const QString& with) const
        {
            QTest::mouseClick(panel->tab(u"search"_s), Qt::LeftButton);
            QTest::mouseClick(view()->replaceToggle(), Qt::LeftButton);
            // Returns false if the toggle did not show the pane, so the test fails at its QVERIFY
            // instead of typing into a hidden field.
            if (!pane()->isVisible())
                return false;
            typeInto(view()->field(), find);
            pane()->replaceField()->setFocus();
            typeInto(pane()->replaceField(), with);
            // QTest::qWaitFor gives up after its default timeout and then returns false.
            return QTest::qWaitFor([this] { return !pane()->engine().busy(); });
        }
        QStringList lines() const
        {
            QStringList out;
            QTreeWidget* tree = pane()->tree();
            // Each file row is followed by its hits, indented by two spaces to match the expected
            // lists.
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                out.append(tree->topLevelItem(i)->text(0));
                for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                    out.append(u"  "_s + tree->topLevelItem(i)->child(j)->text(0));
            }
            return out;
        }

        BookFixture f;
        PipelineStore pipeline;
        std::unique_ptr<BottomPanel> panel;
    };
};

void TestReplacePane::previewConfirmReplaceAndUndo()
{
    Panel p;
    QVERIFY(p.start(u"林深"_s, u"沈墨"_s));
    QTRY_COMPARE(p.lines(), (QStringList{
                                u"第一卷/第1章.md — 2 处 hits"_s,
                                u"  林深推门。  →  沈墨推门。"_s,
                                u"  林深坐下。  →  沈墨坐下。"_s,
                                u"第一卷/第2章.md — 1 处 hits"_s,
                                u"  雨中的林深。  →  雨中的沈墨。"_s,
                                u"序章.md — 1 处 hits"_s,
                                u"  林深，序。  →  沈墨，序。"_s,
                            }));
    // Space on a hit unchecks it; on a file, the whole file.
    QTreeWidget* tree = p.pane()->tree();
    tree->setFocus();
    // Unchecking the second hit of chapter 1 leaves that file row partly checked.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
    QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    // Space on the 序章 file row unchecks its only hit.
    tree->setCurrentItem(tree->topLevelItem(2));
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
    QCOMPARE(tree->topLevelItem(2)->child(0)->checkState(0), Qt::Unchecked);
    // Of the four hits, two are now unchecked, which leaves two checked.
    QCOMPARE(p.pane()->engine().checkedCount(), 2);

    // The answer is queued before the click, because the dialog takes it from the queue when it is
    // asked.
    p.f.dialogs->queue(u"yes"_s);
    QVERIFY(p.pane()->replaceAllButton()->isEnabled());
    QTest::mouseClick(p.pane()->replaceAllButton(), Qt::LeftButton);
    QTRY_COMPARE(p.f.dialogs->seen().size(), 1);
    QTRY_VERIFY2(p.pane()->undoButton()->isVisible(), qPrintable(p.pane()->noteText()));
    // The confirmation was asked exactly once.
    QCOMPARE(p.f.dialogs->seen().size(), 1);
    const DialogRequest asked = p.f.dialogs->seen().first();
    QCOMPARE(asked.title, u"全部替换 Replace All"_s);
    // The message counts only the checked hits: one in each of two files.
    QVERIFY(asked.message.contains(u"共 2 处，2 个文件"_s));
    QCOMPARE(asked.okText, u"全部替换 Replace All"_s);
    // Only the first line of chapter 1 changed, because its second hit was unchecked.
    QCOMPARE(p.f.bytes(u"第一卷/第1章.md"_s), u8(u"沈墨推门。\n林深坐下。\n"_s));
    QCOMPARE(p.f.bytes(u"第一卷/第2章.md"_s), u8(u"雨中的沈墨。\n"_s));
    QCOMPARE(p.f.bytes(u"序章.md"_s), u8(u"林深，序。\n"_s));
    QCOMPARE(p.f.bytes(u".zentora/rules.md"_s), u8(u"林深规则"_s));
    QVERIFY(p.pane()->noteText().startsWith(u"已替换 2 处，2 个文件"_s));
    // What is left is previewed again, the unchecked hits still unchecked.
    QTRY_COMPARE(p.lines().size(), 4);
    QCOMPARE(p.pane()->engine().checkedCount(), 0);

    // Undo restores both rewritten files and hides its own button.
    QTest::mouseClick(p.pane()->undoButton(), Qt::LeftButton);
    QTRY_VERIFY(p.pane()->noteText().startsWith(u"已撤销替换，恢复 2 个文件"_s));
    QCOMPARE(p.f.bytes(u"第一卷/第1章.md"_s), u8(u"林深推门。\n林深坐下。\n"_s));
    QCOMPARE(p.f.bytes(u"第一卷/第2章.md"_s), u8(u"雨中的林深。\n"_s));
    QVERIFY(!p.pane()->undoButton()->isVisible());
}

void TestReplacePane::declinedConfirmationChangesNothing()
{
    Panel p;
    QVERIFY(p.start(u"林深"_s, u"沈墨"_s));
    QTRY_VERIFY(p.pane()->replaceAllButton()->isEnabled());
    // An empty answer stands for a dismissed dialog.
    p.f.dialogs->queue(std::nullopt);
    QTest::mouseClick(p.pane()->replaceAllButton(), Qt::LeftButton);
    QTRY_COMPARE(p.f.dialogs->seen().size(), 1);
    // Lets queued events run, so any write that would follow the dialog has had its chance to
    // happen.
    QTest::qWait(0);
    QCOMPARE(p.f.bytes(u"序章.md"_s), u8(u"林深，序。\n"_s));
    QVERIFY(!p.pane()->undoButton()->isVisible());
}

void TestReplacePane::invalidExpressionIsShown()
{
    Panel p;
    QTest::mouseClick(p.panel->tab(u"search"_s), Qt::LeftButton);
    QTest::mouseClick(p.view()->replaceToggle(), Qt::LeftButton);
    QTest::mouseClick(p.pane()->regexToggle(), Qt::LeftButton);
    // With regex on, 林(深 has an unclosed group, so the note shows the error at once and Replace
    // All is disabled.
    p.typeInto(p.view()->field(), u"林(深"_s);
    QVERIFY(p.pane()->noteText().startsWith(u"正则表达式有误"_s));
    QVERIFY(!p.pane()->replaceAllButton()->isEnabled());
    p.typeInto(p.view()->field(), u")"_s);
    // With the group closed the expression is valid: four hits across the three chapter files,
    // with the rules file not counted.
    QTRY_COMPARE(p.pane()->engine().hitCount(), 4);
    QVERIFY(p.pane()->noteText().isEmpty());
}

QTEST_MAIN(TestReplacePane)
#include "tst_replacepane.moc"
