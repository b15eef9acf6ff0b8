/*
 * Tests SseDecoder, which takes the raw bytes of a server-sent-events stream in arbitrary chunks
 * through feed and appends each dispatched event's data to a list. finish flushes whatever is left
 * at the end of the stream. Every row runs twice, once with the given chunks and once byte by
 * byte, and both runs must produce the same events, so no chunk boundary may change the result.
 * The rows set out the line-end, field, blank-line, byte-order-mark and UTF-8 rules the decoder
 * follows.
 */
#include <QTest>

#include "assistant/ssedecoder.h"

using Bytes = QList<QByteArray>;

class TestSseDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected behaviour: after "data:" only one leading space is dropped, and several data lines
    // join with a line feed. LF, CRLF and a lone CR each end a line, even when CR and LF land in
    // separate chunks. Comment lines, which start with a colon, and other fields are ignored. A
    // blank line dispatches an event only if a data line was seen.
    void decodes_data()
    {
        QTest::addColumn<Bytes>("chunks");
        QTest::addColumn<Bytes>("events");

        QTest::newRow("one event") << Bytes{"data: {\"a\":1}\n\n"} << Bytes{"{\"a\":1}"};
        QTest::newRow("no space after colon") << Bytes{"data:x\n\n"} << Bytes{"x"};
        QTest::newRow("only the first space is dropped") << Bytes{"data:  x\n\n"} << Bytes{" x"};
        QTest::newRow("data lines joined with LF") << Bytes{"data: a\ndata: b\n\n"} << Bytes{"a\nb"};
        QTest::newRow("CRLF line ends") << Bytes{"data: a\r\ndata: b\r\n\r\n"} << Bytes{"a\nb"};
        QTest::newRow("CR line ends") << Bytes{"data: a\rdata: b\r\r"} << Bytes{"a\nb"};
        QTest::newRow("CRLF split between chunks")
            << Bytes{"data: a\r", "\n\r", "\ndata: b\r\n\r\n"} << Bytes{"a", "b"};
        // A CR at the end of a chunk already ends the line, and the next CR is a blank line. So
        // "a" is dispatched by feed alone, without waiting to see whether an LF follows.
        QTest::newRow("CR then LF-less data") << Bytes{"data: a\r", "\r"} << Bytes{"a"};
        QTest::newRow("comments ignored") << Bytes{": keep-alive\n\n: ping\ndata: x\n\n"} << Bytes{"x"};
        QTest::newRow("other fields ignored")
            << Bytes{"event: message\nid: 7\nretry: 100\ndata: x\n\n"} << Bytes{"x"};
        QTest::newRow("event without data not dispatched") << Bytes{"event: ping\n\n"} << Bytes{};
        // "data" with no colon is a data field with an empty value, so an empty event is
        // dispatched.
        QTest::newRow("data without colon is empty data") << Bytes{"data\n\n"} << Bytes{""};
        // "Data" differs in case and "data " keeps a space before the colon, so neither one is a
        // data field and nothing is dispatched.
        QTest::newRow("field name must match exactly") << Bytes{"Data: x\ndata : y\n\n"} << Bytes{};
        QTest::newRow("several blank lines") << Bytes{"data: a\n\n\n\ndata: b\n\n"} << Bytes{"a", "b"};
        // Without finish, an event that lacks its closing blank line is held back and never
        // dispatched.
        QTest::newRow("unfinished event held until the end") << Bytes{"data: a\n\ndata: b\n"} << Bytes{"a"};
        QTest::newRow("split anywhere") << Bytes{"da", "ta", ": ", "he", "llo\n", "\n"} << Bytes{"hello"};
        // A multi-byte character cut between chunks must come out whole in the event data.
        QTest::newRow("UTF-8 character split between chunks")
            << Bytes{"data: \xE4", "\xBD", "\xA0\xE5\xA5\xBD\n\n"} << Bytes{"\xE4\xBD\xA0\xE5\xA5\xBD"};
        QTest::newRow("four-byte character split")
            << Bytes{"data: \xF0\x9F", "\x98\x80\n\n"} << Bytes{"\xF0\x9F\x98\x80"};
        // An invalid byte is replaced by the sequence shown in the expected value rather than
        // being passed through or dropped.
        QTest::newRow("malformed UTF-8 replaced") << Bytes{"data: a\xFF"
                                                           "b\n\n"}
                                                  << Bytes{"a\xEF\xBF\xBD"
                                                           "b"};
        QTest::newRow("byte-order mark dropped") << Bytes{"\xEF\xBB\xBF"
                                                          "data: x\n\n"}
                                                 << Bytes{"x"};
        // An empty chunk in the middle of the mark must not end the check for it.
        QTest::newRow("byte-order mark split") << Bytes{"\xEF", "", "\xBB",
                                                        "\xBF"
                                                        "data: x\n\n"}
                                               << Bytes{"x"};
        // The same bytes after the first event are not treated as a mark. They become part of the
        // next line's field name, which is then not "data", so "y" is never dispatched.
        QTest::newRow("mark only at the start") << Bytes{"data: x\n\n\xEF\xBB\xBF"
                                                         "data: y\n\n"}
                                                << Bytes{"x"};
        // The decoder gives "[DONE]" no special meaning and passes it on as ordinary data.
        QTest::newRow("DONE is data like any other") << Bytes{"data: [DONE]\n\n"} << Bytes{"[DONE]"};
    }
    void decodes()
    {
        QFETCH(Bytes, chunks);
        QFETCH(Bytes, events);
        SseDecoder decoder;
        Bytes seen;
        for (const QByteArray& chunk : chunks)
            decoder.feed(chunk, seen);
        QCOMPARE(seen, events);

        // Byte by byte gives the same events.
        SseDecoder single;
        Bytes bytewise;
        // join with no separator concatenates the chunks, and mid(i, 1) then feeds one byte at a
        // time.
        const QByteArray all = chunks.join();
        for (qsizetype i = 0; i < all.size(); ++i)
            single.feed(all.mid(i, 1), bytewise);
        QCOMPARE(bytewise, events);
    }

    // The end of the stream dispatches an event left without its blank line.
    void endOfStream_data()
    {
        QTest::addColumn<Bytes>("chunks");
        QTest::addColumn<Bytes>("events");

        // finish dispatches pending data whether the stream ended after a single line end, inside
        // a line, or right after a CR or CRLF.
        QTest::newRow("last event without blank line") << Bytes{"data: a\n\ndata: b\n"} << Bytes{"a", "b"};
        QTest::newRow("last line without line end") << Bytes{"data: a\n\n", "data: b"} << Bytes{"a", "b"};
        QTest::newRow("only event, no line end") << Bytes{"data: {\"a\":1}"} << Bytes{"{\"a\":1}"};
        QTest::newRow("data lines joined") << Bytes{"data: a\ndata: b"} << Bytes{"a\nb"};
        QTest::newRow("ends in CR") << Bytes{"data: x\r"} << Bytes{"x"};
        QTest::newRow("ends in CRLF") << Bytes{"data: x\r\n"} << Bytes{"x"};
        QTest::newRow("complete stream gains nothing") << Bytes{"data: a\n\n"} << Bytes{"a"};
        // A comment or a non-data field left over at the end has no data, so finish adds no event.
        QTest::newRow("comment at the end gains nothing") << Bytes{"data: a\n\n: ping"} << Bytes{"a"};
        QTest::newRow("other field at the end gains nothing") << Bytes{"data: a\n\nevent: x"} << Bytes{"a"};
        QTest::newRow("byte-order mark, no line end") << Bytes{"\xEF\xBB\xBF"
                                                               "data: x"}
                                                      << Bytes{"x"};
        // The last bytes of a split character arrive in the final chunk, and finish must emit the
        // completed character.
        QTest::newRow("character split over the last chunks")
            << Bytes{"data: \xE4\xBD", "\xA0"} << Bytes{"\xE4\xBD\xA0"};
        // The stream is shorter than the three-byte mark. finish emits nothing, since no data line
        // was seen.
        QTest::newRow("stream shorter than a byte-order mark") << Bytes{"\n\n"} << Bytes{};
        // finish on a decoder that was never fed emits nothing.
        QTest::newRow("empty stream") << Bytes{} << Bytes{};
    }
    void endOfStream()
    {
        QFETCH(Bytes, chunks);
        QFETCH(Bytes, events);
        SseDecoder decoder;
        Bytes seen;
        for (const QByteArray& chunk : chunks)
            decoder.feed(chunk, seen);
        // finish is called once, after the last feed, and appends any pending event to the same
        // list that feed used.
        decoder.finish(seen);
        QCOMPARE(seen, events);

        SseDecoder single;
        Bytes bytewise;
        const QByteArray all = chunks.join();
        for (qsizetype i = 0; i < all.size(); ++i)
            single.feed(all.mid(i, 1), bytewise);
        single.finish(bytewise);
        QCOMPARE(bytewise, events);
    }
};

QTEST_GUILESS_MAIN(TestSseDecoder)
#include "tst_ssedecoder.moc"
