/*
 * Checks shortcutAction, which maps a key and a modifier set to an optional FrameAction, against
 * rows of pressed combinations. It also checks that globalShortcuts lists no key and modifier pair
 * twice. An empty optional means the frame leaves the key to whatever has focus. The rows show
 * Shift ignored for Palette and Save, required for Search and blocking for 1 and comma, Alt
 * blocking Ctrl+K and Ctrl+S, and the keypad modifier ignored for Ctrl+1.
 */
#include <QTest>

#include <optional>

#include "ui/frame/shortcuts.h"

// Registers the optional type so it can be a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(std::optional<FrameAction>)

// The global shortcut table: what each key does, and which keys it leaves alone.
class TestShortcuts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void action_data();
    void action();
    void tableHasNoDuplicates();
};

void TestShortcuts::action_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<std::optional<FrameAction>>("expected");
    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    const int alt = int(Qt::AltModifier);
    const std::optional<FrameAction> none;
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << std::optional(FrameAction::Palette);
    QTest::newRow("Ctrl+Shift+K") << int(Qt::Key_K) << (ctrl | shift) << std::optional(FrameAction::Palette);
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << ctrl << std::optional(FrameAction::Workbench);
    QTest::newRow("Ctrl+1 on the keypad")
        << int(Qt::Key_1) << (ctrl | int(Qt::KeypadModifier)) << std::optional(FrameAction::Workbench);
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << ctrl << std::optional(FrameAction::Workflow);
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << std::optional(FrameAction::Save);
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << (ctrl | shift) << std::optional(FrameAction::Save);
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << (ctrl | shift) << std::optional(FrameAction::Search);
    QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << ctrl << std::optional(FrameAction::Settings);
    QTest::newRow("Ctrl+E") << int(Qt::Key_E) << ctrl << std::optional(FrameAction::Export);
    // Left alone.
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << none;
    QTest::newRow("Ctrl+Alt+K") << int(Qt::Key_K) << (ctrl | alt) << none;
    QTest::newRow("Ctrl+Alt+S") << int(Qt::Key_S) << (ctrl | alt) << none;
    QTest::newRow("Ctrl+Shift+1") << int(Qt::Key_1) << (ctrl | shift) << none;
    QTest::newRow("Ctrl+Shift+,") << int(Qt::Key_Comma) << (ctrl | shift) << none;
    QTest::newRow("K alone") << int(Qt::Key_K) << 0 << none;
    QTest::newRow("Shift+K") << int(Qt::Key_K) << shift << none;
    QTest::newRow("Ctrl+N is a hint only") << int(Qt::Key_N) << ctrl << none;
    QTest::newRow("Ctrl+W is a hint only") << int(Qt::Key_W) << ctrl << none;
    QTest::newRow("Ctrl+B is the editor's") << int(Qt::Key_B) << ctrl << none;
    QTest::newRow("Ctrl+Z is the editor's") << int(Qt::Key_Z) << ctrl << none;
}

void TestShortcuts::action()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(std::optional<FrameAction>, expected);
    // The int columns are turned back into a modifier flag set for the call.
    QCOMPARE(shortcutAction(key, Qt::KeyboardModifiers(modifiers)), expected);
}

void TestShortcuts::tableHasNoDuplicates()
{
    const auto table = globalShortcuts();
    // Pairwise over every i < j: two entries may share a key only if their modifiers differ.
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (std::size_t j = i + 1; j < table.size(); ++j)
            QVERIFY(table[i].key != table[j].key || table[i].modifiers != table[j].modifiers);
    }
}

// No QApplication is created, as the lookups need no widgets.
QTEST_APPLESS_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
