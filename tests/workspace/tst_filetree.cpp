/*
 * Tests buildTree together with the helpers that sort, search and list the entries of a FileTree
 * built from a book folder in a temporary directory. Sorting puts folders first and orders names
 * character by character, with Han names by pinyin ahead of Latin ones. Trees stop at seven folder
 * levels and list .zentora entries, which listChapters leaves out. Symbolic links leading out of
 * the book, or back to the book folder, are marked outside along with everything below them.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "host/fileservice.h"
#include "testsupport.h"
#include "workspace/fileops.h"
#include "workspace/filetree.h"
#include "workspace/paths.h"

namespace {

// Only the top level is read, and children are ignored.
QStringList names(const FileTree& list)
{
    QStringList out;
    for (const auto& n : list)
        out << n.name;
    return out;
}

QStringList rels(const QList<const FileNode*>& list)
{
    QStringList out;
    for (const auto* n : list)
        out << n->rel;
    return out;
}

// Every entry of the tree, depth first, as its rel path and whether it is
// marked as leading out of the book.
void collectMarks(const FileTree& tree, QList<std::pair<QString, bool>>& out)
{
    for (const auto& n : tree) {
        out.append({n.rel, n.outside});
        // Each entry is recorded before its children, so a parent always precedes its descendants.
        collectMarks(n.children, out);
    }
}

// Builds an entry without touching the disk, with the name doubling as its rel path. It is marked
// markdown only when it is a file with a markdown suffix.
FileNode node(const QString& name, bool dir)
{
    FileNode n;
    n.name = name;
    n.path = QStringLiteral("/b/") + name;
    n.rel = name;
    n.isDir = dir;
    n.markdown = !dir && hasMarkdownSuffix(name);
    return n;
}

} // namespace

class TestFileTree : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_permissions = testPermissions(m_dir->path() + QStringLiteral("/home"));
        m_service = std::make_unique<FileService>(*m_permissions);
        m_files = std::make_unique<FileOps>(*m_service);
        // The book folder is created only when a test writes a fixture into it.
        m_book = m_dir->path() + QStringLiteral("/长夜");
    }
    void sortEntries_data();
    void sortEntries();
    void sortIsStableForEqualNames();
    void buildsSortedTreeWithHiddenEntries();
    void stopsAtSevenLevels();
    void chaptersAndMarkdownFiles();
    void lookups();
    void linksLeadingOut_data();
    void linksLeadingOut();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<PermissionSet> m_permissions;
    std::unique_ptr<FileService> m_service;
    std::unique_ptr<FileOps> m_files;
    QString m_book;
};

void TestFileTree::sortEntries_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    // Digits are compared one character at a time, so "10" sorts before "2" because its first
    // digit is lower.
    QTest::newRow("digits one at a time")
        << QStringList{"第2章.md", "第10章.md"} << QStringList{"第10章.md", "第2章.md"};
    // The Chinese numerals sort by their pinyin readings, which puts the numeral for two ahead of
    // the one for one.
    QTest::newRow("numerals by pinyin")
        << QStringList{"第一章.md", "第二章.md"} << QStringList{"第二章.md", "第一章.md"};
    QTest::newRow("pinyin order") << QStringList{"张三.md", "李四.md", "王五.md"}
                                  << QStringList{"李四.md", "王五.md", "张三.md"};
    QTest::newRow("han before latin")
        << QStringList{"notes.md", "人设.md"} << QStringList{"人设.md", "notes.md"};
}

void TestFileTree::sortEntries()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    FileTree list;
    for (const auto& n : input)
        list.append(node(n, false));
    QCOMPARE(names(::sortEntries(list)), expected);
}

void TestFileTree::sortIsStableForEqualNames()
{
    // The one folder, "z", moves ahead of the files. The two equal "a" entries are told apart only
    // by path, which shows their input order is kept.
    FileTree list{node(QStringLiteral("b"), false), node(QStringLiteral("a"), false),
                  node(QStringLiteral("a"), false), node(QStringLiteral("z"), true)};
    list[1].path = QStringLiteral("/first");
    list[2].path = QStringLiteral("/second");
    const FileTree sorted = ::sortEntries(list);
    QCOMPARE(names(sorted), (QStringList{"z", "a", "a", "b"}));
    QCOMPARE(sorted[1].path, QStringLiteral("/first"));
    QCOMPARE(sorted[2].path, QStringLiteral("/second"));
}

void TestFileTree::buildsSortedTreeWithHiddenEntries()
{
    writeFixture(m_book + "/正文/第2章.md", "x");
    writeFixture(m_book + "/正文/第10章.md", "x");
    writeFixture(m_book + "/序.md", "x");
    writeFixture(m_book + "/.zentora/project.json", "{}");
    writeFixture(m_book + "/.zentora/rules.md", "r");
    // The trailing slash on the root must not show up as a doubled slash in the child paths
    // checked below.
    const FileTree tree = buildTree(*m_files, m_book + "/");
    // The hidden .zentora folder is listed, and as a folder it sorts ahead of the file.
    QCOMPARE(names(tree), (QStringList{".zentora", "正文", "序.md"}));
    QCOMPARE(names(tree[1].children), (QStringList{"第10章.md", "第2章.md"}));
    QCOMPARE(tree[1].children[0].path, m_book + "/正文/第10章.md");
    QCOMPARE(tree[1].children[0].rel, QStringLiteral("正文/第10章.md"));
    QCOMPARE(names(tree[0].children), (QStringList{"project.json", "rules.md"}));
}

void TestFileTree::stopsAtSevenLevels()
{
    // deep.md sits at the eighth level. The seventh folder is listed, but its contents are never
    // read.
    writeFixture(m_book + "/1/2/3/4/5/6/7/deep.md", "太深了");
    writeFixture(m_book + "/1/2/3/4/5/6/ok.md", "可见");
    const FileTree tree = buildTree(*m_files, m_book);
    const FileNode* seventh = findEntry(tree, m_book + "/1/2/3/4/5/6/7");
    QVERIFY(seventh);
    QVERIFY(seventh->isDir);
    QVERIFY(seventh->children.isEmpty());
    QCOMPARE(rels(listChapters(tree)), QStringList{"1/2/3/4/5/6/ok.md"});
}

void TestFileTree::chaptersAndMarkdownFiles()
{
    writeFixture(m_book + "/卷一/第1章.md", "");
    // The suffix check ignores case, the .txt file is no chapter, and anything under a .zentora
    // folder at any depth is left out of chapters but kept among markdown files.
    writeFixture(m_book + "/卷一/附录.MD", "");
    writeFixture(m_book + "/卷一/草稿.txt", "");
    writeFixture(m_book + "/.zentora/rules.md", "");
    writeFixture(m_book + "/.zentora/trash/1_旧.md", "");
    writeFixture(m_book + "/资料/.zentora/x.md", "");
    const FileTree tree = buildTree(*m_files, m_book);
    QCOMPARE(rels(listChapters(tree)), (QStringList{"卷一/第1章.md", "卷一/附录.MD"}));
    QCOMPARE(rels(listMarkdownFiles(tree)),
             (QStringList{".zentora/trash/1_旧.md", ".zentora/rules.md", "卷一/第1章.md", "卷一/附录.MD",
                          "资料/.zentora/x.md"}));
}

void TestFileTree::lookups()
{
    writeFixture(m_book + "/卷一/第1章.md", "");
    writeFixture(m_book + "/卷一/第2章.md", "");
    const FileTree tree = buildTree(*m_files, m_book);
    // A missing path gives a null pointer, and a backslashed path still finds its entry.
    QVERIFY(!findEntry(tree, m_book + "/nothing.md"));
    const QString backslashed = QString(m_book + "/卷一/第2章.md").replace('/', '\\');
    QVERIFY(findEntry(tree, backslashed));
    // The chain runs from the top-level entry down to the target itself and leaves out the book
    // root.
    const auto chain = entryChain(tree, m_book + "/卷一/第2章.md");
    QCOMPARE(chain.size(), 2);
    QCOMPARE(chain[0]->name, QStringLiteral("卷一"));
    QCOMPARE(chain[1]->name, QStringLiteral("第2章.md"));
    QVERIFY(entryChain(tree, m_book + "/none.md").isEmpty());
    const QHash<QString, qsizetype> words{{m_book + "/卷一/第1章.md", 10}, {m_book + "/卷一/第2章.md", 5}};
    // A folder's count is the sum of its files, here 10 + 5 = 15. children[1] is the second
    // chapter because sorting put it second, and a path missing from the hash counts as 0.
    QCOMPARE(entryWords(tree[0], words), qsizetype(15));
    QCOMPARE(entryWords(tree[0].children[1], words), qsizetype(5));
    QCOMPARE(entryWords(tree[0].children[0], {}), qsizetype(0));
}

void TestFileTree::linksLeadingOut_data()
{
    // A target beginning with "out:" lies in a folder beside the book, "book:"
    // inside the book ("book:" alone is the book folder itself).
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("leadsOut");
    QTest::addColumn<QStringList>("chapters");

    // Turns the UTF-8 literals into QStrings so the rows below stay short.
    const auto row = [](const char* name, const char* link, const char* target, bool leadsOut,
                        const QStringList& chapters) {
        QTest::newRow(name) << QString::fromUtf8(link) << QString::fromUtf8(target) << leadsOut << chapters;
    };
    const QStringList own{"正文/第1章.md"};
    row("file link leading out", "链接.md", "out:secret.md", true, own);
    row("folder link leading out", "外部", "out:", true, own);
    row("dangling link", "断.md", "out:missing.md", true, own);
    row("rules file linked out", ".zentora/rules.md", "out:secret.md", true, own);
    // A link back to the book folder counts as leading out, like one pointing beside the book.
    row("link to the book folder itself", "回", "book:", true, own);
    // A link to a chapter inside the book is not marked, and it is listed as a chapter under its
    // own name.
    row("link to a chapter in the book", "别名.md", "book:正文/第1章.md", false,
        {"正文/第1章.md", "别名.md"});
    // The folder reached through the link lists its chapter under the link's name, and that name
    // sorts before the real folder.
    row("link to a folder in the book", "卷", "book:正文", false, {"卷/第1章.md", "正文/第1章.md"});
}

void TestFileTree::linksLeadingOut()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, leadsOut);
    QFETCH(QStringList, chapters);

    const QString outside = m_dir->path() + "/别处";
    writeFixture(outside + "/secret.md", "书外的文字");
    writeFixture(m_book + "/正文/第1章.md", "正文");
    const QString linkPath = m_book + '/' + link;
    // The link may sit in a subfolder such as .zentora that doesn't exist yet, so its parent is
    // created first.
    QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
    // Strips the four-character "out:" or five-character "book:" prefix and joins the rest onto
    // the outside folder or the book.
    const QString to = target.startsWith("out:") ? outside + '/' + target.mid(4)
                       : target == "book:"       ? m_book
                                                 : m_book + '/' + target.mid(5);
    QVERIFY(QFile::link(to, linkPath));

    const FileTree tree = buildTree(*m_files, m_book);
    QList<std::pair<QString, bool>> marks;
    collectMarks(tree, marks);
    // The link must show up in the tree even when its target is missing.
    QVERIFY(std::any_of(marks.cbegin(), marks.cend(), [&](const auto& m) { return m.first == link; }));
    // The link and everything listed below it share its mark; nothing else is marked.
    for (const auto& [rel, marked] : std::as_const(marks)) {
        const bool underLink = rel == link || rel.startsWith(link + '/');
        QVERIFY2(marked == (underLink && leadsOut), qPrintable(rel));
    }
    // Links leading out add no chapters, so those rows list only the book's own chapter.
    QCOMPARE(rels(listChapters(tree)), chapters);
}

QTEST_GUILESS_MAIN(TestFileTree)
#include "tst_filetree.moc"
