/*
 * Tests Modules::symbol, which looks up a named entry point in a named shared module, and the Zip
 * functions that reach their code through such a module. A lookup must give either an address with
 * an empty error or null with a message. A copy of a real module placed in the working folder
 * under an unknown name must not load. The zip module must write an archive with progress reports,
 * read entries back under a size limit, and stop when cancelled.
 */
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "host/modules.h"
#include "host/ziparchive.h"
#include "workspace/historyrepo.h"

// The program's modules are found through the executable's run path only,
// and a missing module or entry point is an error, never a crash.
class TestModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modulesAreFoundByName_data();
    void modulesAreFoundByName();
    void aModuleInTheCurrentFolderIsNotLoaded();
    void zipRoundTripThroughTheModule();
};

void TestModules::modulesAreFoundByName_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("symbol");
    QTest::addColumn<bool>("found");
    QTest::newRow("zip entry point") << QByteArray(Zip::moduleFile) << QByteArray(Zip::apiSymbol) << true;
    QTest::newRow("history entry point")
        << QByteArray(historyModuleFile) << QByteArray(historyFactorySymbol) << true;
    QTest::newRow("no such entry point") << QByteArray(Zip::moduleFile) << QByteArray("zentoraNothing") << false;
    QTest::newRow("no such module") << QByteArray("libzentora-nothing.so") << QByteArray(Zip::apiSymbol) << false;
}

void TestModules::modulesAreFoundByName()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, symbol);
    QFETCH(bool, found);
    QString error;
    // error is an out-parameter that the test requires to be empty exactly when an address comes
    // back.
    void* address = Modules::symbol(file.constData(), symbol.constData(), error);
    QCOMPARE(address != nullptr, found);
    QCOMPARE(error.isEmpty(), found);
}

void TestModules::aModuleInTheCurrentFolderIsNotLoaded()
{
    // A copy of a real module under a name the run path does not hold, in the
    // folder the program runs in: a book folder or a download folder could be that.
    QString error;
    // The real module is looked up first, so the later failure cannot be blamed on the zip module
    // being missing altogether.
    QVERIFY(Modules::symbol(Zip::moduleFile, Zip::apiSymbol, error));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray planted = "libzentora-planted.so";
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The scope guard restores the working folder even when a later QVERIFY returns early, so
    // nothing else runs inside the deleted temporary folder.
    const auto back = qScopeGuard([&here] { QDir::setCurrent(here); });
    QVERIFY(QFile::copy(QStringLiteral(ZENTORA_MODULE_BUILD_DIR "/") + QLatin1String(Zip::moduleFile),
                        dir.filePath(QString::fromLatin1(planted))));
    QVERIFY(!Modules::symbol(planted.constData(), Zip::apiSymbol, error));
    QVERIFY(!error.isEmpty());
}

void TestModules::zipRoundTripThroughTheModule()
{
    QVERIFY(!Zip::unavailable());
    const QList<Zip::Entry> entries{{QStringLiteral("mimetype"), "application/epub+zip", true},
                                    {QStringLiteral("正文/第1章.xhtml"), QByteArray(5000, 'x'), false}};
    QList<double> reported;
    // Progress fractions are recorded and the cancel callback always answers false; the last
    // fraction reported must be exactly 1.0.
    const auto archive = Zip::write(entries, [&reported](double f) { reported.append(f); }, [] { return false; });
    QVERIFY2(archive.ok(), qPrintable(archive.error()));
    QVERIFY(archive.value().startsWith("PK\x03\x04"));
    QVERIFY(!reported.isEmpty());
    QCOMPARE(reported.last(), 1.0);

    // Results line up with the requested names by position. The 5000-byte chapter is over the 4096
    // limit and comes back empty, just like the missing name, yet the read as a whole still
    // succeeds.
    const auto read = Zip::readEntries(archive.value(), {"正文/第1章.xhtml", "mimetype", "missing"}, 4096);
    QVERIFY(read.ok());
    QCOMPARE(read.value().size(), 3);
    QVERIFY(!read.value()[0]); // larger than the limit
    QCOMPARE(read.value()[1].value_or(QByteArray()), QByteArray("application/epub+zip"));
    QVERIFY(!read.value()[2]);
    QVERIFY(!Zip::readEntries("not an archive", {"mimetype"}, 4096).ok());

    // An empty progress callback is accepted, and a cancel callback that answers true makes the
    // write fail.
    const auto cancelled = Zip::write(entries, {}, [] { return true; });
    QVERIFY(!cancelled.ok());
}

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
