/*
 * Tests the book-wide search over a temporary book built by BookFixture, plus the pure
 * searchSnippet helper. A search runs in the background: the test asks search(), waits for busy()
 * to turn false, then reads hits() or groups(). Hits come from the store, so unsaved and cached
 * text wins over the bytes on disk. A newer query supersedes one still running, and a blank query
 * clears the results without starting any work.
 */
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include "support/bookfixture.h"
#include "workspace/booksearch.h"

// Book-wide search over a real temporary book.
class TestBookSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void snippet_data();
    void snippet();
    void findsAndGroups_data();
    void findsAndGroups();
    void blankQueryClearsAtOnce();
    void unsavedTextIsFoundAtOnce();
    void keptAnswersFollowChangedText();
    void newestSearchWins();
    void emptiedChapterLeavesTheResults_data();
    void emptiedChapterLeavesTheResults();

private:
    // Runs a search and waits for it.
    static QStringList find(BookSearch& search, const QString& query);
};

// A blank query finishes at once, so waiting is skipped. A run still busy after 10 s returns a
// sentinel list that fails any comparison.
QStringList TestBookSearch::find(BookSearch& search, const QString& query)
{
    search.search(query);
    if (!query.trimmed().isEmpty() && !QTest::qWaitFor([&] { return !search.busy(); }, 10000))
        return {QStringLiteral("timed out")};
    QStringList rels;
    for (const SearchHit& hit : search.hits())
        rels << hit.rel;
    return rels;
}

void TestBookSearch::snippet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    // The line break turns into a space. The trailing ellipsis appears here and in the last row
    // even though the text ends there.
    QTest::newRow("match at the start") << "林远推开门\n走进雪里。"
                                        << "推开"
                                        << "林远推开门 走进雪里。…";
    // 30 characters precede the match and 60 follow it.
    const QString before = QString(30, QChar(u'甲'));
    // The snippet keeps 24 of the 30 characters before the match behind a leading ellipsis, then
    // the two-character match and 48 characters after it (了 and 47 of the 60), then an ellipsis.
    QTest::newRow("match deeper in") << before + QStringLiteral("他来了") + QString(60, QChar(u'乙'))
                                     << "他来"
                                     << QStringLiteral("…") + QString(24, QChar(u'甲')) +
                                            QStringLiteral("他来了") + QString(47, QChar(u'乙')) +
                                            QStringLiteral("…");
    // The match is found by lower case, yet the snippet shows the text's own case.
    QTest::newRow("case kept in the snippet") << "Chapter ABC ends"
                                              << "abc"
                                              << "Chapter ABC ends…";
}

void TestBookSearch::snippet()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    // The query rows are lower case, so lowering the text gives the match position that
    // searchSnippet receives.
    const qsizetype at = text.toLower().indexOf(query);
    QVERIFY(at >= 0);
    QCOMPARE(searchSnippet(text, at, query.size()), expected);
}

void TestBookSearch::findsAndGroups_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("counts");
    // Hits are grouped by top-level folder; files at the top of the book fall under the （根目录）
    // label.
    QTest::newRow("two in a folder, one at the top")
        << "雪" << QStringList{"第一卷", "（根目录）"} << QList<int>{2, 1};
    QTest::newRow("letter case ignored") << "ABC" << QStringList{"第一卷"} << QList<int>{1};
    QTest::newRow("rules file and .txt never searched") << "秘密" << QStringList{} << QList<int>{};
    // 又 appears three times in 序章 but gives one hit, since a file yields at most one hit.
    QTest::newRow("one hit per file") << "又" << QStringList{"（根目录）"} << QList<int>{1};
}

void TestBookSearch::findsAndGroups()
{
    QFETCH(QString, query);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, counts);
    BookFixture f;
    f.put(QStringLiteral("第一卷/第1章.md"), "雪落下来。abc");
    f.put(QStringLiteral("第一卷/第2章.md"), "大雪。");
    f.put(QStringLiteral("序章.md"), "雪又下又停又下。");
    f.put(QStringLiteral("笔记.txt"), "雪的秘密");
    f.put(QStringLiteral(".zentora/rules.md"), "秘密规则");
    f.load();
    BookSearch search(*f.store, *f.files);
    find(search, query);
    const QList<SearchGroup> groups = search.groups();
    QStringList gotLabels;
    QList<int> gotCounts;
    for (const SearchGroup& g : groups) {
        gotLabels << g.label;
        gotCounts << int(g.hits.size());
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotCounts, counts);
}

void TestBookSearch::blankQueryClearsAtOnce()
{
    BookFixture f;
    f.put(QStringLiteral("a.md"), "一   二");
    f.load();
    BookSearch search(*f.store, *f.files);
    QCOMPARE(find(search, QStringLiteral("一")), QStringList{"a.md"});
    // A blank query is handled on the spot: no hits and not busy, with no waiting.
    search.search(QStringLiteral("   "));
    QVERIFY(search.hits().isEmpty());
    QVERIFY(!search.busy());
}

void TestBookSearch::unsavedTextIsFoundAtOnce()
{
    BookFixture f;
    f.put(QStringLiteral("a.md"), "旧的开头");
    f.put(QStringLiteral("b.md"), "别的章节");
    f.load();
    f.store->openDoc(f.abs(QStringLiteral("a.md")));
    QTRY_COMPARE(f.store->state().content, QStringLiteral("旧的开头"));
    BookSearch search(*f.store, *f.files);
    // Before typing, the word exists nowhere, so the search reads the open chapter's text as well
    // as the others.
    QCOMPARE(find(search, QStringLiteral("新词")), QStringList());
    f.store->updateContent(QStringLiteral("旧的开头，新词出现"));
    QCOMPARE(find(search, QStringLiteral("新词")), QStringList{"a.md"});
    // The snippet is built from the typed text, so the unsaved text is searched and not the file.
    QCOMPARE(search.hits()[0].snippet, QStringLiteral("旧的开头，新词出现…"));
}

void TestBookSearch::keptAnswersFollowChangedText()
{
    // The same query asked again after a chapter changed answers from its new text.
    BookFixture f;
    f.put(QStringLiteral("a.md"), "没有");
    f.put(QStringLiteral("b.md"), "钥匙在这里");
    f.load();
    f.store->openDoc(f.abs(QStringLiteral("a.md")));
    QTRY_COMPARE(f.store->state().content, QStringLiteral("没有"));
    BookSearch search(*f.store, *f.files);
    QCOMPARE(find(search, QStringLiteral("钥匙")), QStringList{"b.md"});
    f.store->updateContent(QStringLiteral("钥匙也在这里"));
    // Rerunning the same query reflects each change of the open chapter, so no answer is reused
    // from text that has since changed.
    QCOMPARE(find(search, QStringLiteral("钥匙")), (QStringList{"a.md", "b.md"}));
    f.store->updateContent(QStringLiteral("没有了"));
    QCOMPARE(find(search, QStringLiteral("钥匙")), QStringList{"b.md"});
}

void TestBookSearch::newestSearchWins()
{
    BookFixture f;
    // Each file holds 3000 of the first query's character, so the first search is still running
    // when the second query arrives. Only chapter 7 also holds 雨.
    for (int i = 0; i < 200; ++i)
        f.put(QStringLiteral("卷/第%1章.md").arg(i, 3, 10, QLatin1Char('0')),
              QString(QStringLiteral("风")).repeated(3000).toUtf8() + (i == 7 ? "雨" : ""));
    f.load();
    BookSearch search(*f.store, *f.files);
    QSignalSpy shown(&search, &BookSearch::resultsChanged);
    search.search(QStringLiteral("风"));
    search.search(QStringLiteral("雨"));
    QTRY_VERIFY(!search.busy());
    // One resultsChanged for two queries: the superseded search never published its results.
    QCOMPARE(shown.size(), 1); // the superseded search showed nothing
    QCOMPARE(search.shownQuery(), QStringLiteral("雨"));
    QCOMPARE(search.hits().size(), 1);
    QCOMPARE(search.hits()[0].rel, QStringLiteral("卷/第007章.md"));
}

void TestBookSearch::emptiedChapterLeavesTheResults_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a proposal that made it reverted") << "reverted";
    QTest::newRow("cleared by hand and left") << "cleared and left";
    QTest::newRow("cleared by hand, still open") << "cleared, open";
}

void TestBookSearch::emptiedChapterLeavesTheResults()
{
    // An empty text the store knows is the chapter's text, for the query that
    // found the chapter before and for any later one.
    QFETCH(QString, how);
    BookFixture f;
    f.put(QStringLiteral("a.md"), "别的章节");
    f.put(QStringLiteral("b.md"), "钥匙在这里");
    f.load();
    const QString b = f.abs(QStringLiteral("b.md"));
    // In the reverted row b.md stays closed and is emptied through applyDocEdit; the other rows
    // open it and clear it in the editor.
    if (how != QLatin1String("reverted")) {
        f.store->openDoc(b);
        QTRY_COMPARE(f.store->state().content, QStringLiteral("钥匙在这里"));
    }
    BookSearch search(*f.store, *f.files);
    QCOMPARE(find(search, QStringLiteral("钥匙")), QStringList{"b.md"});

    if (how == QLatin1String("reverted")) {
        QVERIFY(QCoro::waitFor(f.store->applyDocEdit(b, QString())).ok());
    } else {
        // Clears the open chapter without saving. In the second row the chapter is then left, and
        // in the third it stays open.
        f.store->updateContent(QString());
        if (how == QLatin1String("cleared and left")) {
            f.store->openDoc(f.abs(QStringLiteral("a.md")));
            QTRY_COMPARE(f.store->state().content, QStringLiteral("别的章节"));
        }
    }
    // The empty text is cached for b.md, so the search reads that empty text instead of going back
    // to the file on disk.
    QVERIFY(f.store->isCached(b));
    QCOMPARE(find(search, QStringLiteral("钥匙")), QStringList());
    // A query never used before also finds nothing, so the empty text applies to any later search
    // too.
    QCOMPARE(find(search, QStringLiteral("这里")), QStringList());
}

QTEST_MAIN(TestBookSearch)
#include "tst_booksearch.moc"
