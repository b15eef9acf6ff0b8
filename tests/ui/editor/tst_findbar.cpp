/*
 * Exercises the chapter's find bar through EditorFixture and the editing surface: each slot opens
 * one chapter with openChapter, opens the bar by key, types a query and checks the bar's count
 * text against the surface's marks. The bar reports the current match and the total as n/total,
 * while the surface holds the marks, paints only those in view and puts the current one first.
 * Replacements go through the surface, so the store content, the dirty flag, the automatic save
 * and one undo step per command are checked afterwards. One case locks the bar while the editor's
 * reveal of assistant text runs.
 */
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "editor/editorfixture.h"
#include "ui/editor/findbar.h"
#include "ui/editor/revealdriver.h"
#include "ui/shared/optiontoggle.h"
#include "ui/shared/textfield.h"

// The chapter's find bar as the author meets it: opened from the surface with
// Ctrl+F or Ctrl+H, moved through with Enter and F3, replacing through the
// surface's own editing so undo, the store and the automatic save follow.
class TestFindBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp); }
    void keysMoveThroughMatches();
    void options_data();
    void options();
    void invalidExpressionShowsItsError();
    void regexReplaceWithGroups();
    void replaceAllIsOneUndoStepAndSaved();
    void tabAndEscape();
    void shortcutsOnlyFromTheEditor();
    void onlyVisibleMatchesPainted();
    void lockedWhileTheAssistantWrites();

private:
    static FindBar* bar(EditorFixture& f) { return f.editor->findBar(); }
    // Opens `text` as 第1章.md with the caret at its start in the focused surface.
    static bool openChapter(EditorFixture& f, const QString& text)
    {
        f.put(QStringLiteral("第1章.md"), text);
        if (!f.open())
            return false;
        f.store->openDoc(f.abs(QStringLiteral("第1章.md")));
        f.focusSurface();
        f.surface()->moveCursor(QTextCursor::Start);
        // Comparing the surface text guards the offsets later checks count on, such as the caret
        // positions 7 and 5, against any difference from what was put.
        return f.surface()->plainText() == text;
    }
};

void TestFindBar::keysMoveThroughMatches()
{
    EditorFixture f;
    // 林深 occurs at offsets 0, 7 and 16: the first line is six characters plus a newline, and the
    // second adds five more plus a newline before 无人。.
    QVERIFY(openChapter(f, QStringLiteral("林深在雨里。\n林深回头。\n无人。林深笑了。")));
    QVERIFY(bar(f)->isHidden());
    QTest::keyClick(f.surface(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar(f)->isVisible());
    // Ctrl+F opens the bar without its replace row and puts focus in the find field.
    QVERIFY(!bar(f)->replaceShown());
    QVERIFY(bar(f)->findField()->hasFocus());
    EditorFixture::type(bar(f)->findField(), QStringLiteral("林深"));
    // Typing the query already makes the first match current.
    QCOMPARE(bar(f)->countText(), QStringLiteral("1/3"));
    // Every match is marked in the surface, the current one more strongly.
    QCOMPARE(f.surface()->findMarks().size(), 3);
    QCOMPARE(f.surface()->paintedFindMarks(), 3);
    QCOMPARE(f.surface()->currentFindMark(), 0);
    const auto marks = f.surface()->extraSelections();
    // extraSelections lists the current match first, with a more opaque background than the
    // others.
    QVERIFY(marks[0].format.background().color().alpha() > marks[1].format.background().color().alpha());

    QTest::keyClick(bar(f)->findField(), Qt::Key_Return);
    QCOMPARE(bar(f)->countText(), QStringLiteral("2/3"));
    QTest::keyClick(bar(f)->findField(), Qt::Key_F3);
    QCOMPARE(bar(f)->countText(), QStringLiteral("3/3"));
    QTest::keyClick(bar(f)->findField(), Qt::Key_Return);
    // Moving past 3/3 wraps to 1/3, and Shift with Return or F3 goes backwards, wrapping from 1/3
    // to 3/3.
    QCOMPARE(bar(f)->countText(), QStringLiteral("1/3")); // round to the first
    QTest::keyClick(bar(f)->findField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(bar(f)->countText(), QStringLiteral("3/3"));
    QTest::keyClick(bar(f)->findField(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(bar(f)->countText(), QStringLiteral("2/3"));
    QCOMPARE(f.surface()->currentFindMark(), 1);
    // Position 7 is the start of the second 林深, in step with currentFindMark 1.
    QCOMPARE(f.surface()->textCursor().position(), 7);

    // Typing in the chapter finds again at once.
    f.focusSurface();
    f.surface()->moveCursor(QTextCursor::End);
    EditorFixture::type(f.surface(), QStringLiteral("林深"));
    // Typing 林深 at the end makes a fourth match, counted without touching the bar.
    QCOMPARE(bar(f)->matches().size(), 4);
    QTest::keyClick(f.surface(), Qt::Key_F3);
    QVERIFY(bar(f)->countText().endsWith(QStringLiteral("/4")));

    // Ctrl+F from the surface goes back to the field, its text selected for a new query.
    QTest::keyClick(f.surface(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar(f)->findField()->hasFocus());
    EditorFixture::type(bar(f)->findField(), QStringLiteral("无此人"));
    // noMatchText is what the count shows when nothing matches, and then no mark is painted.
    QCOMPARE(bar(f)->countText(), FindBar::noMatchText());
    QCOMPARE(f.surface()->paintedFindMarks(), 0);
}

void TestFindBar::options_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("count");

    // Case-insensitive lin hits Lin, lin, the end of Berlin and LIN; match case leaves lin and
    // Berlin; whole word drops Berlin, which leaves 3.
    const QString latin = QStringLiteral("Lin met lin at Berlin. LIN left.");
    QTest::newRow("case ignored") << latin << "lin" << false << false << false << 4;
    QTest::newRow("match case") << latin << "lin" << true << false << false << 2;
    QTest::newRow("whole word") << latin << "lin" << false << true << false << 3;
    // With both options only the leading Lin is left.
    QTest::newRow("whole word and case") << latin << "Lin" << true << true << false << 1;
    // Han characters next to Lin are not word characters, so both Lin count as whole words.
    QTest::newRow("chinese is never a part of a latin word")
        << QStringLiteral("见Lin说Lin好") << "lin" << false << true << false << 2;
    // 第章 has no digit, so \d+ matches only 第1章 and 第22章.
    QTest::newRow("regex") << QStringLiteral("第1章 第22章 第章") << "第\\d+章" << false << false << true
                           << 2;
    // Without regex the dot is literal, so abc does not match.
    QTest::newRow("regex special chars are plain without it")
        << QStringLiteral("a.c abc a.c") << "a.c" << false << false << false << 2;
}

void TestFindBar::options()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(int, count);
    EditorFixture f;
    QVERIFY(openChapter(f, text));
    QTest::keyClick(f.surface(), Qt::Key_F, Qt::ControlModifier);
    // The toggles are set before the query is typed, so the first search already uses them.
    if (matchCase)
        QTest::mouseClick(bar(f)->caseToggle(), Qt::LeftButton);
    if (wholeWord)
        QTest::mouseClick(bar(f)->wordToggle(), Qt::LeftButton);
    if (regex)
        QTest::mouseClick(bar(f)->regexToggle(), Qt::LeftButton);
    EditorFixture::type(bar(f)->findField(), query);
    QCOMPARE(bar(f)->matches().size(), count);
    QCOMPARE(bar(f)->countText(), QStringLiteral("1/%1").arg(count));
}

void TestFindBar::invalidExpressionShowsItsError()
{
    EditorFixture f;
    // With regex on, the unbalanced ( makes the expression invalid.
    QVERIFY(openChapter(f, QStringLiteral("雨(夜")));
    QTest::keyClick(f.surface(), Qt::Key_H, Qt::ControlModifier);
    QTest::mouseClick(bar(f)->regexToggle(), Qt::LeftButton);
    bar(f)->findField()->setFocus();
    EditorFixture::type(bar(f)->findField(), QStringLiteral("雨("));
    QVERIFY(bar(f)->errorText().startsWith(QStringLiteral("正则表达式有误")));
    auto* error = bar(f)->findChild<QLabel*>(QStringLiteral("findError"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), bar(f)->errorText());
    // While the error shows, Replace All is disabled, and its shortcut Ctrl+Alt+Return leaves the
    // text unchanged.
    QVERIFY(!bar(f)->replaceAllButton()->isEnabled());
    QTest::keyClick(bar(f)->findField(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(f.surface()->plainText(), QStringLiteral("雨(夜"));
    // Once appended, the field reads 雨(夜)?, a valid expression that matches 雨 once, and the error
    // label hides again.
    EditorFixture::type(bar(f)->findField(), QStringLiteral("夜)?"));
    QVERIFY(bar(f)->errorText().isEmpty());
    QVERIFY(!error->isVisible());
    QCOMPARE(bar(f)->countText(), QStringLiteral("1/1"));
}

void TestFindBar::regexReplaceWithGroups()
{
    EditorFixture f;
    QVERIFY(openChapter(f, QStringLiteral("张三对李四说。\n王五对赵六说。")));
    QTest::keyClick(f.surface(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bar(f)->replaceShown());
    QTest::mouseClick(bar(f)->regexToggle(), Qt::LeftButton);
    // Each of the two groups captures a two-character name before 对 or 说, and $2 and $1 swap them
    // in the replacement.
    EditorFixture::type(bar(f)->findField(), QStringLiteral("(\\S\\S)对(\\S\\S)说"));
    QCOMPARE(bar(f)->countText(), QStringLiteral("1/2"));
    // With the replace row shown, Tab moves from the find field to the replace field.
    QTest::keyClick(bar(f)->findField(), Qt::Key_Tab);
    QVERIFY(bar(f)->replaceField()->hasFocus());
    EditorFixture::type(bar(f)->replaceField(), QStringLiteral("$2听$1说"));
    // Enter in the replace field replaces the current match and moves on.
    QTest::keyClick(bar(f)->replaceField(), Qt::Key_Return);
    QCOMPARE(f.surface()->plainText(), QStringLiteral("李四听张三说。\n王五对赵六说。"));
    QCOMPARE(f.state().content, f.surface()->plainText());
    // The replaced line no longer matches, so one match is left and it is current.
    QCOMPARE(bar(f)->countText(), QStringLiteral("1/1"));
    QTest::mouseClick(bar(f)->replaceButton(), Qt::LeftButton);
    QCOMPARE(f.surface()->plainText(), QStringLiteral("李四听张三说。\n赵六听王五说。"));
    // Once the button replaces the last match, none remain.
    QCOMPARE(bar(f)->countText(), FindBar::noMatchText());
}

void TestFindBar::replaceAllIsOneUndoStepAndSaved()
{
    EditorFixture f;
    const QString text = QStringLiteral("林深走了。林深回来。\n林深睡了。");
    QVERIFY(openChapter(f, text));
    QTest::keyClick(f.surface(), Qt::Key_H, Qt::ControlModifier);
    EditorFixture::type(bar(f)->findField(), QStringLiteral("林深"));
    QTest::keyClick(bar(f)->findField(), Qt::Key_Tab);
    EditorFixture::type(bar(f)->replaceField(), QStringLiteral("沈墨"));
    // Ctrl+Alt+Return replaces all three matches.
    QTest::keyClick(bar(f)->replaceField(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    const QString replaced = QStringLiteral("沈墨走了。沈墨回来。\n沈墨睡了。");
    QCOMPARE(f.surface()->plainText(), replaced);
    QCOMPARE(f.state().content, replaced);
    // Replacing goes through the surface, so the store gets the new text and the dirty flag just
    // as it would from typing.
    QVERIFY(f.state().dirty);
    // Saved as typing is.
    QTRY_COMPARE_WITH_TIMEOUT(f.disk(QStringLiteral("第1章.md")), replaced, 10000);

    // One Ctrl+Z in the surface brings every match back.
    f.focusSurface();
    // All the replacements were one edit, so a single undo restores every match, and the restored
    // text is saved as well.
    QTest::keyClick(f.surface(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.surface()->plainText(), text);
    QCOMPARE(f.state().content, text);
    QTRY_COMPARE_WITH_TIMEOUT(f.disk(QStringLiteral("第1章.md")), text, 10000);
    // Ctrl+Shift+Z redoes the whole replacement.
    QTest::keyClick(f.surface(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.surface()->plainText(), replaced);
}

void TestFindBar::tabAndEscape()
{
    EditorFixture f;
    QVERIFY(openChapter(f, QStringLiteral("甲乙丙。甲乙丙。")));
    // A one-line selection becomes the query.
    f.selectByKeys(1, 2);
    QTest::keyClick(f.surface(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(bar(f)->findField()->text(), QStringLiteral("乙丙"));
    QCOMPARE(bar(f)->countText(), QStringLiteral("1/2"));
    // Without the replace row Tab leaves the field alone; Ctrl+H in the bar opens the row.
    QTest::keyClick(bar(f)->findField(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bar(f)->replaceShown());
    QVERIFY(bar(f)->replaceField()->hasFocus());
    // Shift+Tab goes back from the replace field to the find field.
    QTest::keyClick(bar(f)->replaceField(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(bar(f)->findField()->hasFocus());
    QTest::keyClick(bar(f)->findField(), Qt::Key_Tab);
    QVERIFY(bar(f)->replaceField()->hasFocus());
    // F3 also works from the replace field and moves to the second match.
    QTest::keyClick(bar(f)->replaceField(), Qt::Key_F3);
    QCOMPARE(bar(f)->countText(), QStringLiteral("2/2"));

    QTest::keyClick(bar(f)->replaceField(), Qt::Key_Escape);
    QVERIFY(bar(f)->isHidden());
    QVERIFY(f.surface()->hasFocus());
    QCOMPARE(f.surface()->paintedFindMarks(), 0);
    // The caret is back in the text, on the match the bar stood on.
    QCOMPARE(f.surface()->textCursor().selectionStart(), 5);
    QCOMPARE(f.surface()->textCursor().selectionEnd(), 7);
    // The match is still selected, so typing 丁 replaces 乙丙.
    EditorFixture::type(f.surface(), QStringLiteral("丁"));
    QCOMPARE(f.state().content, QStringLiteral("甲乙丙。甲丁。"));
}

void TestFindBar::shortcutsOnlyFromTheEditor()
{
    EditorFixture f;
    QVERIFY(openChapter(f, QStringLiteral("正文")));
    f.focusElsewhere();
    // The find shortcuts sent to a widget outside the editor do nothing.
    QTest::keyClick(f.elsewhere, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(f.elsewhere, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bar(f)->isHidden());
    // The Edit menu's entries open it from anywhere.
    f.editor->openFind(true);
    QVERIFY(bar(f)->isVisible());
    QVERIFY(bar(f)->replaceShown());
}

void TestFindBar::onlyVisibleMatchesPainted()
{
    EditorFixture f;
    QString text;
    // Two thousand lines with two 夜雨 each give 4000 matches.
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("第%1段，夜雨落在窗外，她听见夜雨。\n").arg(i);
    QVERIFY(openChapter(f, text));
    QTest::keyClick(f.surface(), Qt::Key_F, Qt::ControlModifier);
    EditorFixture::type(bar(f)->findField(), QStringLiteral("夜雨"));
    QCOMPARE(bar(f)->matches().size(), 4000);
    const qsizetype painted = f.surface()->paintedFindMarks();
    QVERIFY(painted > 0);
    // Only marks in the viewport are painted, far fewer than 4000; 200 is the bound taken for one
    // screen.
    QVERIFY2(painted < 200, qPrintable(QString::number(painted)));
    // Scrolled to the end, the marks there are painted instead.
    // Qt lays a long text out in slices; the scroll range follows once it is whole.
    QScrollBar* scroll = f.surface()->verticalScrollBar();
    const qreal height = f.surface()->document()->documentLayout()->documentSize().height();
    // The scroll range is final only once the whole text is laid out, so the check polls until the
    // range fits within the document height.
    QTRY_VERIFY(scroll->maximum() <= height);
    scroll->setValue(scroll->maximum());
    QTRY_COMPARE(scroll->value(), scroll->maximum());
    const auto shown = f.surface()->extraSelections();
    QVERIFY2(!shown.isEmpty() && shown.size() < 200, qPrintable(QString::number(shown.size())));
    // At the bottom, the painted marks end at the last match's end offset.
    QCOMPARE(shown.last().cursor.selectionEnd(), int(bar(f)->matches().last().end()));
    // Going to the last match brings it into view, marked strongly.
    QTest::keyClick(bar(f)->findField(), Qt::Key_Return, Qt::ShiftModifier);
    // From 1/4000, Shift+Return wraps back to the last match, index 3999.
    QCOMPARE(bar(f)->countText(), QStringLiteral("4000/4000"));
    QCOMPARE(f.surface()->currentFindMark(), 3999);
}

void TestFindBar::lockedWhileTheAssistantWrites()
{
    EditorFixture f;
    QVERIFY(openChapter(f, QStringLiteral("林深。林深。")));
    const QString doc = f.abs(QStringLiteral("第1章.md"));
    QTest::keyClick(f.surface(), Qt::Key_H, Qt::ControlModifier);
    EditorFixture::type(bar(f)->findField(), QStringLiteral("林深"));
    QTest::keyClick(bar(f)->findField(), Qt::Key_Tab);
    EditorFixture::type(bar(f)->replaceField(), QStringLiteral("沈墨"));
    QVERIFY(bar(f)->replaceAllButton()->isEnabled());
    // beginAiTyping starts the reveal, and the bar stays locked while it runs.
    f.store->beginAiTyping(doc, QStringLiteral("林深写下的新一段，林深。"));
    QTRY_VERIFY(f.editor->reveal()->running());
    // While the reveal runs, both replace buttons are disabled and no marks are painted.
    QVERIFY(!bar(f)->replaceAllButton()->isEnabled());
    QVERIFY(!bar(f)->replaceButton()->isEnabled());
    QCOMPARE(f.surface()->paintedFindMarks(), 0);
    // The Replace All shortcut is ignored while the bar is locked.
    QTest::keyClick(bar(f)->replaceField(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!f.surface()->plainText().contains(QStringLiteral("沈墨")));
    // When the write lands the bar finds in the new text.
    QVERIFY(waitResult(f.store->applyDocEdit(doc, QStringLiteral("林深写下的新一段，林深。"))).ok());
    f.store->markAiTypingDone();
    QTRY_VERIFY_WITH_TIMEOUT(!f.editor->reveal()->running(), 10000);
    // The new text holds 林深 twice, and it is found once the reveal ends, with Replace All enabled
    // again.
    QTRY_COMPARE(bar(f)->matches().size(), 2);
    QVERIFY(bar(f)->replaceAllButton()->isEnabled());
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
