/*
 * Tests SkillsStore, which keeps two ordered id lists, installed and enabled, in a LocalStorage
 * JSON file and builds a prompt text from the enabled skills. Each test opens its own LocalStorage
 * and SkillsStore on the same file under a temporary directory, and init deletes that file first
 * so no state carries over between tests or data rows. The tests cover the list operations, the
 * joined prompt text, the changed signal together with the exact stored JSON, and how stored
 * records of other shapes and versions are loaded.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "assistant/skills.h"
#include "assistant/skillsstore.h"
#include "host/localstorage.h"

namespace {

// Expected prompt texts of two catalogue skills. enabledSkillsText must return them verbatim, so
// any change to a skill's text has to be mirrored here.
const QString polishPrompt = QStringLiteral(
    "【技能：文笔润色】润色时：1) 保持原意、人物口吻与情节不变，只做语言层面优化；2) "
    "删减重复与口水词，优先强化动词与感官细节，克制形容词副词堆砌；3) 调整句子长短节奏，避免单调；4) "
    "输出仍是纯净正文，不添加解释或批注。");
const QString dialoguePrompt = QStringLiteral(
    "【技能：对话打磨】处理对白时：1) 每句台词要符合说话人身份、性格与当下情绪；2) "
    "用潜台词替代直白说明，避免角色互相交代已知信息；3) 对话中穿插动作/神态替代部分「他说」；4) "
    "保持不同角色语言风格可区分。");

} // namespace

class TestSkills : public QObject
{
    Q_OBJECT

private:
    // The file path sits inside m_dir, which lives as long as the test object, so every test and
    // data row reuses the same path.
    QString storageFile() const { return m_dir.filePath(QStringLiteral("storage/local.json")); }
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init();
    void actions_data();
    void actions();
    void enabledText();
    void persistence();
    void storedRecord_data();
    void storedRecord();
};

// Runs before every test function and every data row, so each store starts from a missing storage
// file.
void TestSkills::init()
{
    QFile::remove(storageFile());
}

// Each row is a list of "verb id" steps followed by the lists expected afterwards. The rows set
// the rules: install appends to both lists, and enabling appends to the end of enabled. Installing
// an installed but disabled skill enables it again, and uninstall removes the id from both lists.
// Enabling an uninstalled or already enabled skill changes nothing, and ids outside the catalogue
// are stored anyway.
void TestSkills::actions_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("install enables") << QStringList{"install polish", "install dialogue"}
                                     << QStringList{"polish", "dialogue"}
                                     << QStringList{"polish", "dialogue"};
    QTest::newRow("re-enabling moves to the end")
        << QStringList{"install polish", "install dialogue", "disable polish", "enable polish"}
        << QStringList{"polish", "dialogue"} << QStringList{"dialogue", "polish"};
    QTest::newRow("installing a disabled skill enables it")
        << QStringList{"install polish", "install outline", "disable polish", "install polish"}
        << QStringList{"polish", "outline"} << QStringList{"outline", "polish"};
    QTest::newRow("uninstall removes from both lists")
        << QStringList{"install polish", "install outline", "uninstall polish"} << QStringList{"outline"}
        << QStringList{"outline"};
    QTest::newRow("uninstall a disabled skill")
        << QStringList{"install polish", "disable polish", "uninstall polish"} << QStringList{}
        << QStringList{};
    QTest::newRow("enabling a skill that is not installed")
        << QStringList{"install polish", "enable dialogue"} << QStringList{"polish"} << QStringList{"polish"};
    QTest::newRow("enabling twice") << QStringList{"install polish", "enable polish", "enable polish"}
                                    << QStringList{"polish"} << QStringList{"polish"};
    QTest::newRow("ids outside the catalogue are kept")
        << QStringList{"install not-a-skill"} << QStringList{"not-a-skill"} << QStringList{"not-a-skill"};
}

void TestSkills::actions()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, enabled);

    LocalStorage storage(storageFile());
    SkillsStore store(storage);
    for (const QString& step : steps) {
        // Splits at the first space: section 0 is the verb and everything after it is the id.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString id = step.section(QLatin1Char(' '), 1);
        // Any verb other than install or uninstall goes to setEnabled, which gets true only for
        // "enable". So "disable" and any unrecognised verb both disable.
        if (verb == QLatin1String("install"))
            store.install(id);
        else if (verb == QLatin1String("uninstall"))
            store.uninstall(id);
        else
            store.setEnabled(id, verb == QLatin1String("enable"));
    }
    QCOMPARE(store.state().installed, installed);
    QCOMPARE(store.state().enabled, enabled);
    for (const QString& id : installed)
        QVERIFY(store.isInstalled(id));
    for (const QString& id : enabled)
        QVERIFY(store.isEnabled(id));
    // "character" appears in no row, so both queries must be false whatever steps ran.
    QVERIFY(!store.isInstalled(QStringLiteral("character")));
    QVERIFY(!store.isEnabled(QStringLiteral("character")));
}

// enabledSkillsText joins the prompts of the enabled skills in enabled-list order, with a blank
// line between them, and returns an empty string when nothing contributes.
void TestSkills::enabledText()
{
    LocalStorage storage(storageFile());
    SkillsStore store(storage);
    QCOMPARE(store.enabledSkillsText(), QString());

    store.install(QStringLiteral("polish"));
    // An enabled id with no catalogue entry contributes nothing, not even a separator.
    store.install(QStringLiteral("not-a-skill"));
    store.install(QStringLiteral("dialogue"));
    QCOMPARE(store.enabledSkillsText(), polishPrompt + QStringLiteral("\n\n") + dialoguePrompt);

    // Disabling and then re-enabling moves polish to the end of the enabled list, so the joined
    // order reverses.
    store.setEnabled(QStringLiteral("polish"), false);
    store.setEnabled(QStringLiteral("polish"), true);
    QCOMPARE(store.enabledSkillsText(), dialoguePrompt + QStringLiteral("\n\n") + polishPrompt);

    store.setEnabled(QStringLiteral("dialogue"), false);
    store.setEnabled(QStringLiteral("polish"), false);
    QCOMPARE(store.enabledSkillsText(), QString());
}

// The inner scope ends the lifetime of store and storage before the file is opened, so the check
// reads what was left on disk.
void TestSkills::persistence()
{
    {
        LocalStorage storage(storageFile());
        SkillsStore store(storage);
        QSignalSpy changed(&store, &SkillsStore::changed);
        store.install(QStringLiteral("outline"));
        store.install(QStringLiteral("consistency"));
        store.setEnabled(QStringLiteral("outline"), false);
        store.setEnabled(QStringLiteral("character"), true); // not installed: no change, no signal
        // Three changes give three signals: two installs and disabling outline. The enable on the
        // uninstalled skill emits none.
        QCOMPARE(changed.count(), 3);
    }
    QFile file(storageFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject items = QJsonDocument::fromJson(file.readAll()).object();
    // The record is stored as a JSON string value inside the storage object, wrapping the state
    // together with version number 0.
    QCOMPARE(
        items.value(QStringLiteral("zentora-skills")).toString(),
        QStringLiteral(
            R"({"state":{"installed":["outline","consistency"],"enabled":["consistency"]},"version":0})"));

    // A fresh store on the same file reads the record back with the list order preserved.
    LocalStorage storage(storageFile());
    SkillsStore reloaded(storage);
    QCOMPARE(reloaded.state().installed, (QStringList{"outline", "consistency"}));
    QCOMPARE(reloaded.state().enabled, QStringList{"consistency"});
}

// The rows show the loading rules. A missing member keeps its empty start value, and a missing
// version is accepted like version 0. Any other version discards the whole record with a warning,
// and unparsable text leaves both lists empty.
void TestSkills::storedRecord_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("current version")
        << R"({"state":{"installed":["polish","outline"],"enabled":["outline"]},"version":0})"
        << QStringList{"polish", "outline"} << QStringList{"outline"};
    QTest::newRow("missing member keeps its start value")
        << R"({"state":{"installed":["polish"]},"version":0})" << QStringList{"polish"} << QStringList{};
    QTest::newRow("no version number") << R"({"state":{"installed":["polish"],"enabled":["polish"]}})"
                                       << QStringList{"polish"} << QStringList{"polish"};
    QTest::newRow("another version is ignored")
        << R"({"state":{"installed":["polish"],"enabled":["polish"]},"version":1})" << QStringList{}
        << QStringList{};
    QTest::newRow("unparsable") << "{\"state\":{\"installed\":[\"pol" << QStringList{} << QStringList{};
}

void TestSkills::storedRecord()
{
    QFETCH(QString, item);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, enabled);
    {
        LocalStorage storage(storageFile());
        // The record is written straight through LocalStorage under SkillsStore::recordName before
        // any store exists, so loading it falls to the store's constructor.
        QVERIFY(storage.setItem(SkillsStore::recordName, item).ok());
    }
    // Only the other-version row logs the migration warning. ignoreMessage registers it as
    // expected and must be called before the store is constructed, because construction is what
    // logs it.
    if (QByteArray(QTest::currentDataTag()) == "another version is ignored")
        QTest::ignoreMessage(
            QtWarningMsg,
            "State loaded from storage couldn't be migrated since no migrate function was provided");
    LocalStorage storage(storageFile());
    SkillsStore store(storage);
    QCOMPARE(store.state().installed, installed);
    QCOMPARE(store.state().enabled, enabled);
}

QTEST_GUILESS_MAIN(TestSkills)
#include "tst_skills.moc"
