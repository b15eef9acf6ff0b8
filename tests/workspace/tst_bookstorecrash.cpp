// A chapter written by the store is always whole: a process killed at any
// moment leaves either the earlier or the later text, never a part of one.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <cstdio>

#include "host/fileservice.h"
#include "testsupport.h"
#include "workspace/bookstore.h"
#include "workspace/fileops.h"
#include "workspace/projectrecord.h"
#include "workspace/uistore.h"

using namespace Qt::StringLiterals;

namespace {

// Given as the child's first argument; main compares argv[1] with it to run the saving loop
// instead of the tests.
const char* const saveLoopFlag = "--save-loop";
constexpr int kills = 30;

// 100000 copies of one character, 300000 bytes in UTF-8: the text the chapter holds before the
// first round.
QString textA()
{
    return QString(100000, QChar(u'甲'));
}

// Adds "\n尾" to 100000 copies of another character, 300004 bytes in UTF-8, so a partly written
// file matches neither text.
QString textB()
{
    return QString(100000, QChar(u'乙')) + u"\n尾"_s;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The child: saves the chapter through the store, alternating two texts,
// until it is killed.
int saveLoop(const QString& root, const QString& book, const QString& chapter)
{
    const auto permissions = testPermissions(root);
    FileService service(*permissions);
    FileOps files(service);
    UiStore ui;
    BookStore store(files, ui);
    // Exiting here without printing "ready" makes the parent's wait for output fail the round.
    if (!QCoro::waitFor(store.loadWorkspace(book)).ok())
        return 2;
    store.openDoc(chapter);
    const QString a = textA(), b = textB();
    // Even i writes textB and odd i textA, so "ready" goes out only after one whole save of textB;
    // the loop ends only when the process is killed.
    for (quint64 i = 0;; ++i) {
        store.updateContent(i % 2 ? a : b);
        store.flushNow();
        if (i == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

} // namespace

class TestBookStoreCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWhileSavingLeavesWholeText();
};

void TestBookStoreCrash::killedWhileSavingLeavesWholeText()
{
    QTemporaryDir root;
    const QString book = root.path() + u"/长夜"_s;
    const QString chapter = book + u"/正文/第1章.md"_s;
    const QByteArray a = textA().toUtf8(), b = textB().toUtf8();
    writeFixture(chapter, a);

    int sawA = 0, sawB = 0;
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(saveLoopFlag), root.path() + u"/user"_s, book, chapter});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(30000), "the saving child did not start");
        // A random pause of 200 µs up to just under 40 ms, so across rounds the kill lands at
        // different points of a save.
        QThread::usleep(QRandomGenerator::global()->bounded(200, 40000));
        child.kill();
        QVERIFY(child.waitForFinished());

        const QByteArray now = readAll(chapter);
        // Must equal one of the two texts byte for byte; on failure the round and the number of
        // bytes found are shown.
        QVERIFY2(now == a || now == b, qPrintable(u"round %1: %2 bytes"_s.arg(round).arg(now.size())));
        (now == a ? sawA : sawB)++;
        // The project record written alongside the chapter must still parse after the kill.
        QVERIFY(parseProjectRecord(readAll(book + u"/.zentora/project.json"_s)).has_value());
    }
    qInfo("old text %d times, new text %d times", sawA, sawB);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Five arguments (program, flag, root, book, chapter) start the saving child; any other
    // command line runs the tests.
    if (argc == 5 && qstrcmp(argv[1], saveLoopFlag) == 0)
        return saveLoop(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    TestBookStoreCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bookstorecrash.moc"
