/*
 * Drives the editor's writing modes through EditorSettings, built on a SettingsStore and
 * SettingsDocuments under the fixture's temporary root. followEditorSettings links the surface to
 * those settings, so each setter acts as the settings page would. init builds a new fixture and
 * settings chain for each test, and cleanup tears them down. openChapter writes and opens a
 * chapter, placeCaret moves the caret, and offCentre and paragraphInks read back the typewriter
 * centring and the focus fade. The tests cover typewriter mode (centring, undo history, hand
 * scrolling), focus mode (which paragraphs fade, palette, reveal), the prose width and the font
 * size and family.
 */
#include <QClipboard>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>

#include "editorfixture.h"
#include "host/settingsstore.h"
#include "ui/editor/focusfade.h"
#include "ui/editor/writingmodes.h"
#include "workspace/editorsettings.h"
#include "workspace/settingsdocuments.h"

// The writing modes on the editor over a real book: typewriter mode, focus
// mode, the prose width and the manuscript size, each driven through the
// author's settings as the settings page changes them.
class TestWritingModes : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorFixture> f;
    // Built in init over the fixture's permissions and a folder under its root, so it must be
    // created after the fixture.
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SettingsDocuments> m_documents;
    std::unique_ptr<EditorSettings> m_settings;

    // A chapter of `chars` characters in paragraphs of 100.
    static QString longChapter(int chars)
    {
        // Paragraphs hold 99 characters, each numbered ("1 ", "2 ", …) and filled from the line.
        // After the first, each starts with a newline, so newlines fall at 99, 199, 299 and so on.
        QString text;
        text.reserve(chars);
        const QString line =
            QStringLiteral("夜色沉沉，长街上只剩一盏灯。她停下脚步，回头望去，远处的钟楼正敲响第十二下。");
        int paragraph = 0;
        while (text.size() < chars) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += QString::number(++paragraph) + QLatin1Char(' ');
            // The fill cycles through the line by position, and it also stops at chars so the last
            // paragraph can be short.
            while (text.size() % 100 != 99 && text.size() < chars)
                text += line.at(text.size() % line.size());
        }
        // The newline and number prefix can overshoot chars: for 101, the second paragraph's "\n2
        // " brings the text to 103, and left cuts it back.
        return text.left(chars);
    }

    // Writes and opens the chapter and links the surface to the settings before the document is
    // opened. It returns false if the book does not open or the whole text does not reach the
    // surface within qWaitFor's wait.
    bool openChapter(const QString& text)
    {
        f->put(QStringLiteral("第1章.md"), text);
        if (!f->open())
            return false;
        followEditorSettings(*f->surface(), *m_settings);
        f->store->openDoc(f->abs(QStringLiteral("第1章.md")));
        return QTest::qWaitFor([&] { return f->surface()->plainText().size() == text.size(); });
    }

    // How far the caret line's middle is from the view's middle, in px.
    int offCentre() const
    {
        // Measures the caret line's vertical distance from half the viewport height. The
        // typewriter checks accept up to one line pitch of distance.
        EditorSurface* s = f->surface();
        return std::abs(s->cursorRect().center().y() - s->viewport()->height() / 2);
    }

    void placeCaret(int position) const
    {
        f->focusSurface();
        QTextCursor c = f->surface()->textCursor();
        c.setPosition(position);
        f->surface()->setTextCursor(c);
    }

    // The colour the focus fade draws each paragraph's text in (the text
    // colour where no fade covers it), taken at the paragraph's middle.
    QList<QColor> paragraphInks() const
    {
        // Each block's midpoint is tested against every extra selection, and the last one that
        // covers it sets the colour. For a block at position 5 of length 9, the point is 9.
        QList<QColor> inks;
        const QTextDocument* doc = f->surface()->document();
        const auto selections = f->surface()->extraSelections();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const int at = b.position() + b.length() / 2;
            // A point no fade selection covers keeps the plain text colour.
            QColor ink = Theme::inkText;
            for (const auto& s : selections) {
                if (s.cursor.selectionStart() <= at && at < s.cursor.selectionEnd())
                    ink = s.format.foreground().color();
            }
            inks.append(ink);
        }
        return inks;
    }

private Q_SLOTS:
    void init()
    {
        // A new fixture for each test, so no book, settings or scroll position carries over.
        f = std::make_unique<EditorFixture>();
        m_store =
            std::make_unique<SettingsStore>(*f->permissions, f->root.path() + QStringLiteral("/user/data"));
        m_documents = std::make_unique<SettingsDocuments>(*m_store);
        m_settings = std::make_unique<EditorSettings>(*m_documents);
    }
    void cleanup()
    {
        f.reset();
        m_settings.reset();
        m_documents.reset();
        m_store.reset();
    }

    void typewriterKeepsTheCaretLineCentred_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("typing") << QStringLiteral("typing");
        QTest::newRow("paging") << QStringLiteral("paging");
        QTest::newRow("pasting") << QStringLiteral("pasting");
        QTest::newRow("to the first line") << QStringLiteral("home");
        QTest::newRow("to the last line") << QStringLiteral("end");
    }
    void typewriterKeepsTheCaretLineCentred()
    {
        QFETCH(QString, how);
        // The caret goes to the middle of 200,000 characters, far from both ends, so centring
        // needs the view to scroll.
        QVERIFY(openChapter(longChapter(200000)));
        m_settings->setTypewriter(true);
        EditorSurface* s = f->surface();
        QVERIFY(s->typewriter());
        placeCaret(100000);
        const int pitch = s->linePitch();

        if (how == QLatin1String("typing")) {
            EditorFixture::type(s, QStringLiteral("她推开门。\n风"));
        } else if (how == QLatin1String("paging")) {
            QTest::keyClick(s, Qt::Key_PageDown);
            QTest::keyClick(s, Qt::Key_PageDown);
            // Two page-downs must move the caret past where it started.
            QVERIFY(s->textCursor().position() > 100000);
        } else if (how == QLatin1String("pasting")) {
            QApplication::clipboard()->setText(longChapter(3000));
            QTest::keyClick(s, Qt::Key_V, Qt::ControlModifier);
            // The paste is 3000 characters, so the total becomes 203,000.
            QTRY_COMPARE(s->plainText().size(), 203000);
        } else if (how == QLatin1String("home")) {
            QTest::keyClick(s, Qt::Key_Home, Qt::ControlModifier);
            QCOMPARE(s->textCursor().position(), 0);
        } else {
            QTest::keyClick(s, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(s->textCursor().position(), 200000);
        }
        // On failure the message prints the actual distance.
        QVERIFY2(offCentre() <= pitch, qPrintable(QString::number(offCentre())));
        // What the author typed is the document, as ever.
        if (how == QLatin1String("typing"))
            QCOMPARE(s->plainText().mid(100000, 7), QStringLiteral("她推开门。\n风"));
    }

    void typewriterLeavesTheUndoHistoryAlone_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<int>("caret");
        QTest::newRow("short chapter, caret on the first line") << 300 << 5;
        QTest::newRow("long chapter, caret in the middle") << 20000 << 10000;
    }
    void typewriterLeavesTheUndoHistoryAlone()
    {
        QFETCH(int, chars);
        QFETCH(int, caret);
        const QString text = longChapter(chars);
        QVERIFY(openChapter(text));
        EditorSurface* s = f->surface();
        placeCaret(caret);
        EditorFixture::type(s, QStringLiteral("她推开门"));
        const QString typed = s->plainText();
        QVERIFY(typed != text);
        // Undo steps are counted after typing; switching modes below must leave the count as it
        // is.
        const int steps = s->document()->availableUndoSteps();
        QVERIFY(steps > 0);

        // The mode comes and goes as a look only: no step is added to the history.
        m_settings->setTypewriter(true);
        QVERIFY(s->typewriter());
        QVERIFY(offCentre() <= s->linePitch());
        QCOMPARE(s->document()->availableUndoSteps(), steps);
        m_settings->setTypewriter(false);
        QCOMPARE(s->document()->availableUndoSteps(), steps);
        m_settings->setTypewriter(true);
        QCOMPARE(s->document()->availableUndoSteps(), steps);
        QCOMPARE(s->plainText(), typed);

        // So the author's next undo takes back their typing, and nothing else.
        QTest::keyClick(s, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s->plainText(), text);
        QCOMPARE(f->state().content, text);
        QVERIFY(offCentre() <= s->linePitch());
    }

    void typewriterLeavesTheMouseAndHandScrollingAlone()
    {
        QVERIFY(openChapter(longChapter(20000)));
        m_settings->setTypewriter(true);
        EditorSurface* s = f->surface();
        placeCaret(10000);
        EditorFixture::type(s, QStringLiteral("一"));
        QVERIFY(offCentre() <= s->linePitch());

        // Scrolled by hand, then a click near the top: the view stays where the author put it.
        QScrollBar* bar = s->verticalScrollBar();
        // Scrolls up three viewport heights, well away from the centred caret line.
        bar->setValue(bar->value() - 3 * s->viewport()->height());
        const int scrolled = bar->value();
        // A click two line pitches down from the top moves the caret but must not scroll.
        QTest::mouseClick(s->viewport(), Qt::LeftButton, {}, QPoint(40, 2 * s->linePitch()));
        QCOMPARE(bar->value(), scrolled);
        // The caret is now off-centre, which shows the click did not recentre the view.
        QVERIFY(offCentre() > s->linePitch());
        // The next keystroke centres again.
        QTest::keyClick(s, Qt::Key_Right);
        QVERIFY(offCentre() <= s->linePitch());
    }

    void focusModeFadesExactlyTheOtherParagraphs()
    {
        QVERIFY(openChapter(QStringLiteral("第一段。\n第二段，较长的一段。\n\n第四段。")));
        // The first paragraph and its newline take 5 characters, so position 7 is inside the
        // second paragraph.
        placeCaret(7); // in the second paragraph
        m_settings->setFocusMode(true);
        QVERIFY(f->surface()->focusMode());
        const QColor faint = Theme::inkFaint;
        const QColor full = Theme::inkText;
        QTRY_VERIFY(!f->surface()->focusFade()->fading());
        // Four blocks, the empty third one included: all but the caret's paragraph are drawn
        // faint.
        QCOMPARE(paragraphInks(), (QList<QColor>{faint, full, faint, faint}));

        // To the fourth paragraph: a short fade, then only it is lit.
        QTest::keyClick(f->surface(), Qt::Key_Down);
        QTest::keyClick(f->surface(), Qt::Key_Down);
        QCOMPARE(f->surface()->textCursor().block().blockNumber(), 3);
        // Just after the move the fade is still running; the colours are read only once it has
        // ended.
        QVERIFY(f->surface()->focusFade()->fading());
        QTRY_VERIFY(!f->surface()->focusFade()->fading());
        QCOMPARE(paragraphInks(), (QList<QColor>{faint, faint, faint, full}));

        // Typing at the start of the lit paragraph keeps the new text lit.
        QTest::keyClick(f->surface(), Qt::Key_Home);
        EditorFixture::type(f->surface(), QStringLiteral("新"));
        QCOMPARE(paragraphInks(), (QList<QColor>{faint, faint, faint, full}));
        // The new character sits at the start of the fourth paragraph in the stored text, and that
        // paragraph stays lit.
        QCOMPARE(f->state().content, QStringLiteral("第一段。\n第二段，较长的一段。\n\n新第四段。"));

        // A selection is drawn over the fade, in the selected-text colour.
        f->selectByKeys(0, 3);
        // Selected text is drawn in the full text colour, so the fade does not dim a selection.
        QCOMPARE(f->surface()->palette().color(QPalette::HighlightedText), full);

        // Off: nothing is faded.
        m_settings->setFocusMode(false);
        // Turning focus mode off removes every fade selection.
        QVERIFY(f->surface()->extraSelections().isEmpty());
    }

    void focusModeFollowsThePalette()
    {
        QVERIFY(openChapter(QStringLiteral("第一段。\n第二段。\n第三段。")));
        m_settings->setFocusMode(true);
        placeCaret(7);
        QTRY_VERIFY(!f->surface()->focusFade()->fading());
        const QColor darkFaint = Theme::inkFaint;
        // The guard puts the dark palette back when the test leaves, even after a failed check, so
        // later tests see the palette they started with.
        Theme::usePalette(Theme::Mode::Light);
        const auto back = qScopeGuard([] { Theme::usePalette(Theme::Mode::Dark); });
        // The palettes must differ, or the comparison below would not show that the fade follows
        // the switch.
        QVERIFY(Theme::inkFaint != darkFaint);
        QCOMPARE(paragraphInks(), (QList<QColor>{Theme::inkFaint, Theme::inkText, Theme::inkFaint}));
    }

    void focusModeLeavesTheAssistantsWriteVisible()
    {
        QVERIFY(openChapter(QStringLiteral("甲。\n乙。")));
        m_settings->setFocusMode(true);
        placeCaret(0);
        // Focus mode has laid fade selections before the reveal starts.
        QVERIFY(!f->surface()->extraSelections().isEmpty());
        f->store->beginAiTyping(f->abs(QStringLiteral("第1章.md")), QStringLiteral("甲。\n乙。\n丙"));
        QTRY_VERIFY(f->surface()->revealing());
        // While the assistant's write is revealed, no fade selections remain, so the write is
        // drawn at full colour.
        QVERIFY(f->surface()->extraSelections().isEmpty());
    }

    void widthGivesTheColumnWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 720;
        QTest::newRow("standard") << 800;
        QTest::newRow("wide") << 920;
    }
    void widthGivesTheColumnWidth()
    {
        QFETCH(int, width);
        QVERIFY(openChapter(longChapter(20000)));
        // 20,000 characters overflow the view, so the scroll bar is shown and takes width.
        QVERIFY(f->surface()->verticalScrollBar()->isVisible());
        f->window->resize(1400, 800);
        m_settings->setProseWidth(width);
        // In a 1400-pixel window the viewport is exactly the chosen prose width.
        QTRY_COMPARE(f->surface()->viewport()->width(), width);
        // A window too narrow for it: the column fills what there is.
        f->window->resize(700, 800);
        QTRY_VERIFY(f->surface()->viewport()->width() < width);
        // In a 700-pixel window the column takes what is left after the scroll bar and a side
        // padding on each side.
        QCOMPARE(f->surface()->viewport()->width(),
                 700 - f->surface()->verticalScrollBar()->width() - 2 * EditorSurface::sidePadding);
    }

    void sizeAndFaceReachTheText()
    {
        QVERIFY(openChapter(QStringLiteral("第一段。\n第二段。")));
        placeCaret(3);
        EditorFixture::type(f->surface(), QStringLiteral("加"));
        // A caret and a typed character are set up first, to show that changing the font moves
        // neither.
        m_settings->setFontPx(22);
        m_settings->setFontFamily(QStringLiteral("sans"));
        EditorSurface* s = f->surface();
        QCOMPARE(s->font().pixelSize(), 22);
        // The "sans" setting resolves to the family "Noto Sans CJK SC".
        QCOMPARE(s->font().families().front(), QStringLiteral("Noto Sans CJK SC"));
        // Line pitch is 1.9 times the font size: 22 × 1.9 = 41.8, rounded to 42, while each
        // block's line height keeps 41.8.
        QCOMPARE(s->linePitch(), qRound(22 * 1.9));
        for (QTextBlock b = s->document()->begin(); b.isValid(); b = b.next())
            QCOMPARE(b.blockFormat().lineHeight(), 22 * 1.9);
        // The text and the caret stay; the store's text is untouched.
        QCOMPARE(s->plainText(), QStringLiteral("第一段加。\n第二段。"));
        // Typing at position 3 left the caret at 4, and the font change keeps it there.
        QCOMPARE(s->textCursor().position(), 4);
        QCOMPARE(f->state().content, QStringLiteral("第一段加。\n第二段。"));
        m_settings->setFontPx(40);
        // A size above the maximum is clamped to EditorSettings::maxFontPx.
        QCOMPARE(s->font().pixelSize(), EditorSettings::maxFontPx);
    }
};

QTEST_MAIN(TestWritingModes)
#include "tst_writingmodes.moc"
