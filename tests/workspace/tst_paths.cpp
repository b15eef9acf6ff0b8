/*
 * Data-driven QtTest cases that pin down the free path helpers. They cover normalizing and joining
 * slash paths, taking base and parent names, making file names usable, giving a path relative to a
 * book folder, deciding whether a path is a Markdown file inside a book, and counting characters
 * for the word count. Each *_data slot builds a table of named rows, and its twin slot fetches one
 * row at a time and compares the helper's result with the expected column. QTEST_GUILESS_MAIN runs
 * every row without a GUI, so the helpers are exercised on plain strings and need no files on
 * disk.
 */
#include <QTest>

#include "workspace/paths.h"

class TestPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pathOperations_data();
    void pathOperations();
    void sanitizeName_data();
    void sanitizeName();
    void relPath_data();
    void relPath();
    void isBookMarkdownPath_data();
    void isBookMarkdownPath();
    void countWords_data();
    void countWords();
};

// Four helpers share one table. The op column picks which one runs, and b is read only by join.
void TestPaths::pathOperations_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("normalize backslashes") << "normalize"
                                           << R"(C:\Books\长夜\第1章.md)"
                                           << ""
                                           << "C:/Books/长夜/第1章.md";
    // normalizePath only turns backslashes into slashes. Doubled slashes, '.' and '..' pass
    // through, so callers cannot rely on it to resolve them.
    QTest::newRow("normalize keeps dots and doubles") << "normalize"
                                                      << "/a//./b/../c"
                                                      << ""
                                                      << "/a//./b/../c";
    QTest::newRow("join trims trailing slashes") << "join"
                                                 << R"(C:\Books\长夜\)"
                                                 << "第1章.md"
                                                 << "C:/Books/长夜/第1章.md";
    // joinPath normalizes the folder part only. A backslash inside the name survives, giving
    // /b/x\y.md.
    QTest::newRow("join keeps name as given") << "join"
                                              << "/b"
                                              << R"(x\y.md)"
                                              << R"(/b/x\y.md)";
    // The trailing slash is dropped before the last segment is taken, so C:/Books/长夜/ gives 长夜
    // rather than an empty name.
    QTest::newRow("base of folder with slash") << "base"
                                               << "C:/Books/长夜/"
                                               << ""
                                               << "长夜";
    QTest::newRow("base without slash") << "base"
                                        << "file.md"
                                        << ""
                                        << "file.md";
    QTest::newRow("parent of drive folder") << "parent"
                                            << "C:/Books"
                                            << ""
                                            << "C:";
    // Per this row, the parent of a single segment under the root slash is the path itself, /a.
    QTest::newRow("parent of root child") << "parent"
                                          << "/a"
                                          << ""
                                          << "/a";
    // When no slash is left after the trailing one is trimmed, the name itself comes back.
    QTest::newRow("parent without slash") << "parent"
                                          << "name/"
                                          << ""
                                          << "name";
    // Backslashes are normalized before the parent is taken, so the result uses forward slashes.
    QTest::newRow("parent of nested") << "parent"
                                      << R"(C:\Books\长夜\正文)"
                                      << ""
                                      << "C:/Books/长夜";
}

void TestPaths::pathOperations()
{
    QFETCH(QString, op);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    QString got;
    // Any op other than the first three falls through to parentPath, so a misspelt op in the table
    // would quietly test parentPath.
    if (op == QLatin1String("normalize"))
        got = normalizePath(a);
    else if (op == QLatin1String("join"))
        got = joinPath(a, b);
    else if (op == QLatin1String("base"))
        got = baseName(a);
    else
        got = parentPath(a);
    QCOMPARE(got, expected);
}

void TestPaths::sanitizeName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Trimming comes first, then leading dots go, then each reserved character becomes an
    // underscore. '  ..第1章?  ' trims to '..第1章?', loses '..', and its '?' turns into '_'.
    QTest::newRow("trim, dots, question mark") << "  ..第1章?  "
                                               << "第1章_";
    // A name left empty after stripping falls back to 无题.
    QTest::newRow("only dots") << "..."
                               << "无题";
    QTest::newRow("slash") << "a/b"
                           << "a_b";
    // Each of the nine characters is replaced one for one, so the length is kept.
    QTest::newRow("all nine") << R"(a\b/c:d*e?f"g<h>i|j)"
                              << "a_b_c_d_e_f_g_h_i_j";
    QTest::newRow("inner dots stay") << "第1.5章.md"
                                     << "第1.5章.md";
    // Only dots at the front of the trimmed text go. ' .hidden.md' trims to '.hidden.md' and ends
    // as 'hidden.md'.
    QTest::newRow("dots after trim only leading") << " .hidden.md"
                                                  << "hidden.md";
}

void TestPaths::sanitizeName()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(::sanitizeName(input), expected);
}

void TestPaths::relPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("expected");
    QTest::newRow("below") << "C:/Books/长夜/正文/第1章.md"
                           << "C:/Books/长夜"
                           << "正文/第1章.md";
    QTest::newRow("backslashes") << R"(C:\Books\长夜\a.md)"
                                 << "C:/Books/长夜"
                                 << "a.md";
    // The book prefix must end at a segment boundary. 长夜2 starts with 长夜 but is not below it, so
    // the path comes back whole.
    QTest::newRow("sibling with same prefix") << "C:/Books/长夜2/x.md"
                                              << "C:/Books/长夜"
                                              << "C:/Books/长夜2/x.md";
    // The book folder is not below itself, so it is returned unchanged, as is any path when the
    // book is empty.
    QTest::newRow("the book itself") << "C:/Books/长夜"
                                     << "C:/Books/长夜"
                                     << "C:/Books/长夜";
    QTest::newRow("no book") << "/x/y.md"
                             << ""
                             << "/x/y.md";
}

void TestPaths::relPath()
{
    QFETCH(QString, path);
    QFETCH(QString, book);
    QFETCH(QString, expected);
    QCOMPARE(::relPath(path, book), expected);
}

void TestPaths::isBookMarkdownPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("book");
    QTest::addColumn<bool>("expected");
    const QString book = QStringLiteral("C:/Books/长夜");
    QTest::newRow("chapter") << "C:/Books/长夜/正文/第1章.md" << book << true;
    // The .md suffix matches in any ASCII case, but its dot is required and fullwidth letters do
    // not count.
    QTest::newRow("upper-case suffix") << "C:/Books/长夜/a.MD" << book << true;
    QTest::newRow("mixed-case suffix") << "C:/Books/长夜/a.mD" << book << true;
    QTest::newRow("suffix without its dot") << "C:/Books/长夜/amd" << book << false;
    QTest::newRow("fullwidth suffix") << "C:/Books/长夜/a.ｍｄ" << book << false;
    // Files in the book's own dot folder, its trash included, are accepted, while other hidden
    // folders and hidden files are not.
    QTest::newRow("rules file") << "C:/Books/长夜/.zentora/rules.md" << book << true;
    QTest::newRow("trash entry") << "C:/Books/长夜/.zentora/trash/1_a.md" << book << true;
    QTest::newRow("dot segment") << "C:/Books/长夜/正文/./第1章.md" << book << true;
    QTest::newRow("backslashes") << R"(C:\Books\长夜\a.md)" << book << true;
    QTest::newRow("git folder") << "C:/Books/长夜/.git/a.md" << book << false;
    QTest::newRow("hidden file") << "C:/Books/长夜/.notes.md" << book << false;
    // A '..' segment is rejected even when it leads back into the book, while a '.' segment is
    // allowed.
    QTest::newRow("dot-dot segment") << "C:/Books/长夜/../长夜/a.md" << book << false;
    QTest::newRow("txt") << "C:/Books/长夜/a.txt" << book << false;
    QTest::newRow("md then suffix") << "C:/Books/长夜/a.md.bak" << book << false;
    QTest::newRow("sibling folder") << "C:/Books/长夜2/x.md" << book << false;
    // The book prefix is compared case-sensitively, so a lower-case drive and folder miss.
    QTest::newRow("other letter case") << "c:/books/长夜/a.md" << book << false;
    QTest::newRow("drive inside rel") << "C:/Books/长夜/x/D:/a.md" << book << false;
    // A null book matches nothing.
    QTest::newRow("no book") << "C:/Books/长夜/a.md" << QString() << false;
}

void TestPaths::isBookMarkdownPath()
{
    QFETCH(QString, path);
    QFETCH(QString, book);
    QFETCH(bool, expected);
    QCOMPARE(::isBookMarkdownPath(path, book), expected);
}

void TestPaths::countWords_data()
{
    QTest::addColumn<QString>("text");
    // The column type is qsizetype, so each expected value is built as qsizetype to match what
    // QFETCH reads.
    QTest::addColumn<qsizetype>("expected");
    QTest::newRow("empty") << "" << qsizetype(0);
    QTest::newRow("ideographic spaces and breaks") << "\u3000\u3000\n\r\n\u3000" << qsizetype(0);
    // The count is in UTF-16 code units. One emoji outside the BMP is a surrogate pair and counts
    // 2.
    QTest::newRow("emoji above BMP") << QString::fromUtf8("😀") << qsizetype(2);
    // Every non-white character counts one. 第一章 and 开端 give 5, the space and newline give none,
    // and 他来了。 gives 4, for 9 in total.
    QTest::newRow("two lines") << "第一章 开端\n他来了。" << qsizetype(9);
    // Latin letters count singly, not per word, so hello counts 5.
    QTest::newRow("english word") << "hello" << qsizetype(5);
    QTest::newRow("every white space")
        << QString::fromUtf16(
               u"\t\n\v\f\r \u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF")
        << qsizetype(0);
    // U+200B is not treated as white space, so a, the zero width space and b count 3.
    QTest::newRow("zero width space counts") << QString::fromUtf16(u"a\u200Bb") << qsizetype(3);
    // Digits and punctuation, ASCII or CJK, each count one.
    QTest::newRow("punctuation and digits") << "1,2。" << qsizetype(4);
}

void TestPaths::countWords()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);
    QCOMPARE(::countWords(text), expected);
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
