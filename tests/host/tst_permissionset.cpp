/*
 * Tests PermissionSet, built by PermissionSet::standard from a set of app folders, and
 * FileService, which asks it about every path. checkPath must refuse the storage folder below the
 * local data folder however the path is spelt or whatever links lead there. It must also refuse
 * relative paths, parent steps and URLs other than file addresses, and give allowed paths back in
 * one normal spelling. checkHttpUrl, checkLink and checkCommand are tested against their built-in
 * allowlists with exact error texts. Tests that depend on real folders build files with
 * writeFixture and links with QFile::link inside a QTemporaryDir.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "host/fileservice.h"
#include "host/permissionset.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

class TestPermissionSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paths_data();
    void paths();
    void spellings_data();
    void spellings();
    void links_data();
    void links();
    void fileServiceHoldsTheFence_data();
    void fileServiceHoldsTheFence();
    void folderReaderKeepsToItsFolder_data();
    void folderReaderKeepsToItsFolder();
    void httpAllowlist_data();
    void httpAllowlist();
    void linkScope_data();
    void linkScope();
    void commands();
};

void TestPermissionSet::paths_data()
{
    const AppFolders f = testFolders(QStringLiteral("/home/u"));
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error"); // empty: allowed
    QTest::newRow("book on any drive") << "D:/Books/长夜/第1章.md"
                                       << "";
    QTest::newRow("unix book") << "/srv/books/a.md"
                               << "";
    QTest::newRow("file address") << "file:///srv/books/a.md"
                                  << "";
    // The data folder and its other contents stay open; these rows show the fence covers the
    // storage folder and not its neighbours.
    QTest::newRow("data folder itself") << f.data << "";
    QTest::newRow("settings below data") << f.data + "/zentora/library.json"
                                         << "";
    QTest::newRow("cache") << f.cache + "/x"
                           << "";
    QTest::newRow("storage folder contents") << f.storage() + "/localstorage.json"
                                             << "forbidden path: " + f.storage() + "/localstorage.json";
    QTest::newRow("storage folder itself") << f.storage() << "forbidden path: " + f.storage();
    // Backslashes are read as separators, so the same folder is caught; the error repeats the path
    // as given, backslashes included.
    QTest::newRow("storage with backslashes")
        << QString(f.storage() + "/x").replace('/', '\\')
        << "forbidden path: " + QString(f.storage() + "/x").replace('/', '\\');
    QTest::newRow("browser address") << "browser://长夜/a.md"
                                     << "URL is not a valid path";
    QTest::newRow("https address") << "https://example.com/a.md"
                                   << "URL is not a valid path";
    // A parent step is refused with its own advice, before any resolving. The storage row below
    // shows this: its message starts with "unsafe", not "forbidden".
    QTest::newRow("parent step")
        << "/srv/books/../etc/passwd"
        << "unsafe path: /srv/books/../etc/passwd (write the path without the parent-folder "
           "step \"..\")";
    QTest::newRow("parent step into storage") << f.storage() + "/../storage/x"
                                              << "unsafe";
    // A relative path gets the forbidden message.
    QTest::newRow("relative path") << "books/a.md"
                                   << "forbidden path: books/a.md";
}

// The paths need not exist on disk; each row uses a fresh standard set over the fixed home
// /home/u.
void TestPermissionSet::paths()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const auto checked = set.checkPath(path);
    if (error.isEmpty()) {
        QVERIFY2(checked.ok(), qPrintable(checked.error()));
    } else {
        QVERIFY(!checked.ok());
        QVERIFY2(checked.error().startsWith(error), qPrintable(checked.error()));
    }
}

// Ways of writing a path that name the same place: the fence must hold for all
// of them, and an allowed path is answered in its one clean spelling.
void TestPermissionSet::spellings_data()
{
    const AppFolders f = testFolders(QStringLiteral("/home/u"));
    const QString local = f.localData;
    const QString storage = f.storage();
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("answer"); // empty: refused as forbidden

    // Each refused row spells a path inside storage differently, and the expected error repeats
    // that exact spelling.
    QTest::newRow("dot step") << local + "/./storage/localstorage.json"
                              << "";
    // The storage folder itself is caught with a trailing dot step or a trailing separator, just
    // like its contents.
    QTest::newRow("dot step at the end") << storage + "/."
                                         << "";
    QTest::newRow("doubled separator") << local + "//storage/localstorage.json"
                                       << "";
    QTest::newRow("many separators") << local + "///storage///x"
                                     << "";
    QTest::newRow("trailing separator") << storage + "/"
                                        << "";
    QTest::newRow("dot steps and separators mixed") << local + "/.//./storage/./x"
                                                    << "";
    QTest::newRow("backslashes with a dot step") << QString(local + "/./storage/x").replace('/', '\\') << "";
    QTest::newRow("doubled backslashes")
        << QString(local + "/storage/x").replace('/', '\\').replace("\\storage", "\\\\storage") << "";
    QTest::newRow("file address with a dot step") << "file://" + local + "/./storage/x"
                                                  << "";
    QTest::newRow("file address with a doubled separator") << "file://" + local + "//storage/x"
                                                           << "";
#ifndef Q_OS_WIN
    // Two leading separators name the root on Linux and macOS (a network
    // share on Windows).
    QTest::newRow("doubled leading separator") << "/" + storage + "/x"
                                               << "";
#endif
#ifdef Q_OS_WIN
    // On Windows, names match regardless of letter case and a trailing dot on a name is ignored,
    // so these rows still reach storage.
    QTest::newRow("other letter case") << storage.toUpper() + "/X"
                                       << "";
    QTest::newRow("trailing dot on a name") << local + "/storage./x"
                                            << "";
#else
    // Elsewhere, letter case tells folders apart, so Storage is allowed and comes back unchanged.
    QTest::newRow("other letter case is another folder") << local + "/Storage/x" << local + "/Storage/x";
#endif
    // An allowed path comes back with dot steps and doubled separators removed:
    // /srv/./books//长夜/./第1章.md becomes /srv/books/长夜/第1章.md.
    QTest::newRow("allowed path comes back clean") << "/srv/./books//长夜/./第1章.md"
                                                   << "/srv/books/长夜/第1章.md";
    QTest::newRow("allowed folder without its trailing separator") << "/srv/books/"
                                                                   << "/srv/books";
    // Only a step that is exactly "." is dropped; ".storage" is an ordinary name and lies outside
    // the fence.
    QTest::newRow("name beginning with dots is a name") << local + "/.storage/x" << local + "/.storage/x";
}

// If a path is wrongly allowed, the failure message shows what it was normalised to. A refusal
// must read exactly "forbidden path: " followed by the path as given.
void TestPermissionSet::spellings()
{
    QFETCH(QString, path);
    QFETCH(QString, answer);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const auto checked = set.checkPath(path);
    if (answer.isEmpty()) {
        QVERIFY2(!checked.ok(), qPrintable(checked.ok() ? checked.value() : QString()));
        QCOMPARE(checked.error(), "forbidden path: " + path);
    } else {
        QVERIFY2(checked.ok(), qPrintable(checked.error()));
        QCOMPARE(checked.value(), answer);
    }
}

// Symbolic links are followed before the patterns are matched, in real
// folders: links to the fenced folder, to a folder above it, chains of links,
// links whose target does not exist yet, and a per-user folder that is itself
// reached through a link.
void TestPermissionSet::links_data()
{
    QTest::addColumn<QStringList>("links"); // "link name -> target", below the root
    QTest::addColumn<QString>("localData"); // the local data folder as the set is given it
    QTest::addColumn<QString>("path");      // below the root
    QTest::addColumn<bool>("allowed");

    // Every link, path and folder in these rows is relative to a fresh root made for each row;
    // local and storage spell the local data folder and the fenced folder below it.
    const QString local = "data/app.zentora.desktop";
    const QString storage = local + "/storage";
    QTest::newRow("link to the fenced folder")
        << QStringList{"book/s -> " + storage} << local << "book/s/localstorage.json" << false;
    QTest::newRow("the link itself") << QStringList{"book/s -> " + storage} << local << "book/s" << false;
    QTest::newRow("link to the folder above it")
        << QStringList{"book/up -> " + local} << local << "book/up/storage/x" << false;
    QTest::newRow("link with a dot step after it")
        << QStringList{"book/up -> " + local} << local << "book/up/./storage//x" << false;
    QTest::newRow("chain of links") << QStringList{"book/b -> " + storage, "book/a -> book/b"} << local
                                    << "book/a/x" << false;
    // A target starting with ".." is kept relative, so it resolves against the link's own folder,
    // book, and climbs to the root.
    QTest::newRow("relative link") << QStringList{"book/r -> ../" + storage} << local << "book/r/x" << false;
    // A link is followed even when its target does not exist yet, so the check sees where the file
    // would land.
    QTest::newRow("link whose target does not exist yet")
        << QStringList{"book/new.json -> " + storage + "/new.json"} << local << "book/new.json" << false;
    QTest::newRow("link to a missing folder inside it")
        << QStringList{"book/m -> " + storage + "/later"} << local << "book/m/x.md" << false;
    // Here the set is given the local data folder through the link "elsewhere", while the path is
    // spelt through the real folder, so both sides must be resolved before they are compared.
    QTest::newRow("per-user folder reached through a link")
        << QStringList{"elsewhere -> data"} << "elsewhere/app.zentora.desktop" << storage + "/x" << false;
    // Links that lead outside the fence stay allowed, for files and folders alike.
    QTest::newRow("link to a chapter elsewhere")
        << QStringList{"book/c.md -> other/c.md"} << local << "book/c.md" << true;
    QTest::newRow("link to another folder")
        << QStringList{"book/o -> other"} << local << "book/o/new.md" << true;
    // A loop of links must neither refuse the path nor hang the check; the row expects it allowed.
    QTest::newRow("links that loop") << QStringList{"book/l1 -> book/l2", "book/l2 -> book/l1"} << local
                                     << "book/l1/x.md" << true;
}

void TestPermissionSet::links()
{
    QFETCH(QStringList, links);
    QFETCH(QString, localData);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // canonicalPath gives a root with no links in its own spelling, so only the row's links are in
    // play.
    const QString root = QDir(dir.path()).canonicalPath();
    AppFolders folders = testFolders(root);
    // The fenced folder gets a real file before any link is made, so links into it point at
    // something that exists, except in the rows about missing targets.
    writeFixture(folders.storage() + "/localstorage.json", "{}");
    writeFixture(root + "/other/c.md", "外面");
    QVERIFY(QDir().mkpath(root + "/book"));
    for (const QString& link : links) {
        const QStringList parts = link.split(" -> ");
        // Targets starting with ".." stay relative; all others are made absolute below the root.
        const QString target = parts[1].startsWith("..") ? parts[1] : root + "/" + parts[1];
        QVERIFY2(QFile::link(target, root + "/" + parts[0]), qPrintable(link));
    }
    // The local data folder is replaced after the fixtures are written, so a row can give the set
    // a different spelling of it, through a link, from the one used to create it.
    folders.localData = root + "/" + localData;

    const auto set = PermissionSet::standard(folders);
    const auto checked = set.checkPath(root + "/" + path);
    QCOMPARE(checked.ok(), allowed);
    if (!allowed)
        QCOMPARE(checked.error(), "forbidden path: " + root + "/" + path);
}

// The file service asks the set for every path it is given, both paths of a
// rename included: nothing is written or moved into the fence however the
// path is spelt.
void TestPermissionSet::fileServiceHoldsTheFence_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path"); // below the local data folder
    // Each path is appended after localData and a "/", so a leading "/" makes a doubled separator
    // and "./" makes a dot step, both landing in storage.
    QTest::newRow("write with a dot step") << "write"
                                           << "./storage/x.json";
    QTest::newRow("write with a doubled separator") << "write"
                                                    << "/storage/x.json";
    QTest::newRow("folder with a trailing dot step") << "mkdir"
                                                     << "storage/sub/.";
    QTest::newRow("rename into it with a dot step") << "rename"
                                                    << "./storage/moved.md";
    QTest::newRow("rename into it with a doubled separator") << "rename"
                                                             << "/storage//moved.md";
    QTest::newRow("remove with a dot step") << "remove"
                                            << "./storage/localstorage.json";
    QTest::newRow("read with a doubled separator") << "read"
                                                   << "/storage/localstorage.json";
    QTest::newRow("list with a dot step") << "list"
                                          << "./storage";
}

void TestPermissionSet::fileServiceHoldsTheFence()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QTemporaryDir dir;
    // The temporary path is used without canonicalPath; these rows vary only the spelling of the
    // target.
    const AppFolders folders = testFolders(dir.path());
    const auto set = PermissionSet::standard(folders);
    FileService files(set);
    writeFixture(folders.storage() + "/localstorage.json", "{\"k\":1}");
    writeFixture(dir.path() + "/book/a.md", "正文");
    const QString target = folders.localData + "/" + path;

    Status done;
    // rename moves an existing allowed book file to a fenced target, so its refusal shows the
    // destination is checked as well as the source. read and list return a value whose status()
    // carries the refusal.
    if (operation == "write")
        done = files.writeTextFile(target, "x");
    else if (operation == "mkdir")
        done = files.mkdir(target, true);
    else if (operation == "rename")
        done = files.rename(dir.path() + "/book/a.md", target);
    else if (operation == "remove")
        done = files.remove(target, false);
    else if (operation == "read")
        done = files.readTextFile(target).status();
    else
        done = files.readDir(target).status();
    QVERIFY(!done.ok());
    // The refusal names the target exactly as it was passed in.
    QCOMPARE(done.error(), "forbidden path: " + target);

    // Afterwards storage must still hold only its original file, and the book file must still be
    // in place, so a refused rename moved nothing.
    QDir storage(folders.storage());
    QCOMPARE(storage.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"localstorage.json"});
    QVERIFY(QFile::exists(dir.path() + "/book/a.md"));
}

// A folder's reader resolves the folder once and then reads below it
// without resolving links: a link in place of the file is refused, as are
// steps out of the folder, and the fence holds below the folder too.
void TestPermissionSet::folderReaderKeepsToItsFolder_data()
{
    QTest::addColumn<QString>("folder"); // relative to the scratch folder
    QTest::addColumn<QString>("rel");
    QTest::addColumn<QString>("read"); // null: refused
    QTest::newRow("a file") << "book"
                            << "正文/a.md" << u"正文"_s;
    // booklink is a link to book; the reader resolves its own folder once, so a link standing for
    // the folder is allowed.
    QTest::newRow("a file in a folder reached through a link") << "booklink"
                                                               << "正文/a.md" << u"正文"_s;
    // 外.md links out of the folder and 别名.md links to a file inside it; both are refused because
    // the reader follows no link below its folder.
    QTest::newRow("a link leading out") << "book"
                                        << "外.md" << QString();
    QTest::newRow("a link leading in") << "book"
                                       << "别名.md" << QString();
    QTest::newRow("a parent step") << "book"
                                   << "../other/c.md" << QString();
    // The relative path must already be plain: a dot step, a doubled separator or an absolute path
    // is refused, not cleaned up as checkPath does.
    QTest::newRow("a dot step") << "book"
                                << "./正文/a.md" << QString();
    QTest::newRow("an absolute path") << "book"
                                      << "/other/c.md" << QString();
    QTest::newRow("a doubled separator") << "book"
                                         << "正文//a.md" << QString();
    // Only files can be read; naming a folder fails.
    QTest::newRow("a folder") << "book"
                              << "正文" << QString();
    // With the local data folder as the reader's folder, its ordinary files can be read but the
    // storage folder below it stays refused.
    QTest::newRow("beside the fence") << "local"
                                      << "notes.md" << u"笔记"_s;
    QTest::newRow("inside the fence") << "local"
                                      << "storage/localstorage.json" << QString();
}

void TestPermissionSet::folderReaderKeepsToItsFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, rel);
    QFETCH(QString, read);
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    AppFolders folders = testFolders(root);
    // The local data folder is set to root/local, so the last two rows can open a reader on it.
    folders.localData = root + "/local";
    writeFixture(folders.storage() + "/localstorage.json", "{}");
    writeFixture(root + "/local/notes.md", u"笔记"_s.toUtf8());
    writeFixture(root + "/other/c.md", u"外面"_s.toUtf8());
    writeFixture(root + "/book/正文/a.md", u"正文"_s.toUtf8());
    // Three links: one leading out of book, one to a file inside book, and booklink standing for
    // the whole book folder.
    QVERIFY(QFile::link(root + "/other/c.md", root + "/book/外.md"));
    QVERIFY(QFile::link(root + "/book/正文/a.md", root + "/book/别名.md"));
    QVERIFY(QFile::link(root + "/book", root + "/booklink"));
    const auto set = PermissionSet::standard(folders);
    FileService files(set);

    const auto reader = files.folderReader(root + "/" + folder);
    // Opening the reader must succeed for every row's folder; the refusals come only when a file
    // is read.
    QVERIFY(reader.ok());
    const auto bytes = reader.value().readFile(rel);
    // A null expected string means refused; isNull is used because an empty but non-null string
    // would stand for an empty file.
    QCOMPARE(bytes.ok(), !read.isNull());
    if (bytes.ok())
        QCOMPARE(QString::fromUtf8(bytes.value()), read);
}

// With no custom endpoints, the standard set admits only https to its built-in hosts, on the
// default port, matched exactly by name.
void TestPermissionSet::httpAllowlist_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("deepseek endpoint") << "https://api.deepseek.com/v1/chat/completions" << true;
    QTest::newRow("qwen endpoint") << "https://dashscope.aliyuncs.com/compatible-mode/v1/chat/completions"
                                   << true;
    QTest::newRow("explicit default port") << "https://api.deepseek.com:443/v1" << true;
    QTest::newRow("plain http") << "http://api.deepseek.com/v1/chat/completions" << false;
    QTest::newRow("other port") << "https://api.deepseek.com:8443/v1" << false;
    QTest::newRow("other host") << "https://evil.example/v1" << false;
    QTest::newRow("subdomain") << "https://x.api.deepseek.com/v1" << false;
    QTest::newRow("suffix trick") << "https://api.deepseek.com.evil.example/v1" << false;
    // Loopback is refused until a custom endpoint names it, as changesAtOnce also shows.
    QTest::newRow("loopback") << "http://127.0.0.1:8080/v1" << false;
}

// The refusal is compared in full: a fixed prefix followed by the URL exactly as given.
void TestPermissionSet::httpAllowlist()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const auto checked = set.checkHttpUrl(QUrl(url));
    QCOMPARE(checked.ok(), allowed);
    if (!allowed)
        QCOMPARE(checked.error(), QStringLiteral("url not allowed on the configured scope: ") + url);
}

// Links may be opened for http, https, mailto and tel; a custom scheme, file and javascript are
// refused.
void TestPermissionSet::linkScope_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://zentora.app" << true;
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("mailto") << "mailto:a@b.c" << true;
    QTest::newRow("tel") << "tel:+8610" << true;
    QTest::newRow("custom scheme") << "zentora://open" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void TestPermissionSet::linkScope()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    const auto checked = set.checkLink(QUrl(url));
    QCOMPARE(checked.ok(), allowed);
    if (!allowed)
        QCOMPARE(checked.error(), QStringLiteral("Not allowed to open url ") + url);
}

// A few commands in each group are allowed. Neighbouring commands in the same groups are refused
// with a message that names only the command, not its group.
void TestPermissionSet::commands()
{
    const auto set = PermissionSet::standard(testFolders(QStringLiteral("/home/u")));
    QVERIFY(set.checkCommand(QStringLiteral("fs"), QStringLiteral("write_text_file")).ok());
    QVERIFY(set.checkCommand(QStringLiteral("dialog"), QStringLiteral("save")).ok());
    QVERIFY(set.checkCommand(QStringLiteral("process"), QStringLiteral("restart")).ok());
    const QStringList refused{"fs:write_file", "fs:truncate", "fs:watch", "dialog:ask", "process:exit"};
    for (const auto& c : refused) {
        // Each refused entry is written as group:command and split on the colon.
        const auto parts = c.split(':');
        const auto checked = set.checkCommand(parts[0], parts[1]);
        QVERIFY(!checked.ok());
        QCOMPARE(checked.error(), QStringLiteral("Command %1 not allowed by ACL").arg(parts[1]));
    }
}

QTEST_GUILESS_MAIN(TestPermissionSet)
#include "tst_permissionset.moc"
