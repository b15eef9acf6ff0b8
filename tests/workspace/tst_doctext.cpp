// How a chapter's bytes read as text: the encoding detected and the line break kept.
#include <QTest>

#include "support/bookfixture.h"
#include "workspace/doctext.h"

using namespace Qt::StringLiterals;

// Data-driven checks of decodeBookText: detectsEncoding covers the form, encoding name and text it
// reports, and lineEndings covers the break it detects and how withLineEnding writes the text
// back.
class TestDocText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void detectsEncoding_data();
    void detectsEncoding();
    void lineEndings_data();
    void lineEndings();
};

void TestDocText::detectsEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextForm>("form");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text"); // null: not compared

    // Each legacy sample gives one row named after its encoding. The row expects the Legacy form,
    // the same encoding name back and the exact original text.
    for (const LegacySample& sample : legacySamples())
        QTest::addRow("%s", sample.encoding) << encoded(sample.text, sample.encoding) << TextForm::Legacy
                                             << QString::fromLatin1(sample.encoding) << sample.text;
    // Two or three characters fit several encodings: never taken on a guess.
    QTest::newRow("short Big5") << encoded(u"舊文"_s, "Big5") << TextForm::Malformed << QString()
                                << QString();
    QTest::newRow("short Shift_JIS") << encoded(u"はじめ"_s, "Shift_JIS") << TextForm::Malformed << QString()
                                     << QString();
    QTest::newRow("short GB18030") << gb18030(u"旧文"_s) << TextForm::Malformed << QString() << QString();
    // A leading UTF-8 byte-order mark gives the Utf8 form with no encoding name. The mark is
    // stripped from the text.
    QTest::newRow("UTF-8, mark dropped")
        << QByteArray("\xEF\xBB\xBF") + u8(u"第一章"_s) << TextForm::Utf8 << QString() << u"第一章"_s;
    // The second legacy sample, Big5-encoded with its final byte chopped off, must come out
    // Malformed rather than Legacy, so the text is left unchecked.
    QTest::newRow("cut off Big5") << encoded(legacySamples()[1].text, "Big5").chopped(1)
                                  << TextForm::Malformed << QString() << QString();
    // The explicit length of 6 keeps the two NUL bytes that a C string would end at. Binary input
    // must yield an empty but non-null text, so this row's text is still compared.
    QTest::newRow("binary") << QByteArray("\x89PNG\0\0", 6) << TextForm::Binary << QString() << u""_s;
}

void TestDocText::detectsEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextForm, form);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    const DecodedText read = decodeBookText(bytes);
    QCOMPARE(read.form, form);
    QCOMPARE(read.encoding, encoding);
    // A null text column means unchecked. The short and truncated rows skip the comparison, while
    // the binary row's empty string is compared.
    if (!text.isNull())
        QCOMPARE(read.text, text);
}

void TestDocText::lineEndings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<LineEnding>("ending");
    QTest::addColumn<QByteArray>("written"); // the text written back with that ending

    // The decoded text always uses plain "\n", whatever the file used. The detected ending is only
    // applied again when the text is written back.
    QTest::newRow("LF") << QByteArray("a\nb\n") << u"a\nb\n"_s << LineEnding::Lf << QByteArray("a\nb\n");
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << u"a\nb\n"_s << LineEnding::CrLf
                          << QByteArray("a\r\nb\r\n");
    // Lone "\r" breaks are also turned into "\n" and reported as Cr.
    QTest::newRow("CR") << QByteArray("a\rb\r") << u"a\nb\n"_s << LineEnding::Cr << QByteArray("a\rb\r");
    // Text with no break at all falls back to Lf.
    QTest::newRow("no break") << QByteArray("a") << u"a"_s << LineEnding::Lf << QByteArray("a");
    // Mixed breaks: the file is written with the one it uses most …
    QTest::newRow("mostly CRLF") << QByteArray("a\r\nb\nc\r\n") << u"a\nb\nc\n"_s << LineEnding::CrLf
                                 << QByteArray("a\r\nb\r\nc\r\n");
    // … and on a tie with the one found first.
    QTest::newRow("tie") << QByteArray("a\nb\r\nc") << u"a\nb\nc"_s << LineEnding::Lf
                         << QByteArray("a\nb\nc");
    // The mark is dropped from the text and not written back.
    QTest::newRow("mark and CRLF") << QByteArray("\xEF\xBB\xBF"
                                                 "a\r\n")
                                   << u"a\n"_s << LineEnding::CrLf << QByteArray("a\r\n");
    // The GB18030 bytes decode to the sample text with "\n", and the expected output is UTF-8 with
    // CRLF. Only the break survives the round trip, not the source encoding.
    QTest::newRow("GB18030 with CRLF")
        << encoded(QString(legacySamples()[0].text).replace(u"\n"_s, u"\r\n"_s), "GB18030")
        << legacySamples()[0].text << LineEnding::CrLf
        << u8(QString(legacySamples()[0].text).replace(u"\n"_s, u"\r\n"_s));
}

void TestDocText::lineEndings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(LineEnding, ending);
    QFETCH(QByteArray, written);
    const DecodedText read = decodeBookText(bytes);
    QCOMPARE(read.text, text);
    QCOMPARE(read.lineEnding, ending);
    // The result is converted to UTF-8 for the comparison, so the expected bytes never carry a
    // mark.
    QCOMPARE(withLineEnding(read.text, read.lineEnding).toUtf8(), written);
}

QTEST_GUILESS_MAIN(TestDocText)
#include "tst_doctext.moc"
