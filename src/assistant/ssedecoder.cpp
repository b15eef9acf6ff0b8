/*
 * Splits a byte stream into lines, then lines into events. feed() keeps the unfinished last line
 * in m_partial and a pending CR in m_afterCr between calls. line() collects data lines in m_data
 * until a blank line dispatches them. finish() flushes whatever is left and must come after the
 * last feed().
 */
#include "ssedecoder.h"

#include <QString>

#include <cstring>

namespace {

// Malformed UTF-8 becomes U+FFFD, as a decoder that does not fail would do.
QByteArray wellFormed(QByteArray data)
{
    if (QByteArrayView(data).isValidUtf8())
        return data;
    return QString::fromUtf8(data).toUtf8();
}

} // namespace

void SseDecoder::feed(QByteArrayView chunk, QList<QByteArray>& events)
{
    if (chunk.isEmpty())
        return;
    if (!m_started) {
        // Hold back until three bytes are seen, so a split mark is still found.
        if (m_partial.size() + chunk.size() < 3) {
            m_partial.append(chunk);
            return;
        }
        m_started = true;
        QByteArray head = m_partial + chunk.toByteArray();
        m_partial.clear();
        if (head.startsWith("\xEF\xBB\xBF"))
            head.remove(0, 3);
        // m_started is already set, so this recursive call takes the line-splitting path.
        feed(head, events);
        return;
    }
    const char* p = chunk.data();
    const char* end = p + chunk.size();
    // A CRLF split across chunks: the CR already ended a line last time, so this LF must not end
    // an empty one.
    if (m_afterCr && p < end) {
        if (*p == '\n')
            ++p;
        m_afterCr = false;
    }
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        if (stop == end) {
            m_partial.append(p, end - p);
            return;
        }
        // A line lying wholly inside this chunk goes out without being copied.
        if (m_partial.isEmpty()) {
            line(QByteArrayView(p, stop - p), events);
        } else {
            m_partial.append(p, stop - p);
            line(m_partial, events);
            m_partial.clear();
        }
        if (*stop == '\r') {
            // A CR at the end of the chunk: whether an LF follows is only known from the next
            // chunk.
            if (stop + 1 == end) {
                m_afterCr = true;
                return;
            }
            if (stop[1] == '\n')
                ++stop;
        }
        p = stop + 1;
    }
}

void SseDecoder::finish(QList<QByteArray>& events)
{
    if (!m_started) {
        // Fewer than three bytes arrived in all: no mark to look for.
        m_started = true;
        // m_started is set first, so feed splits these bytes into lines without testing for the
        // mark.
        feed(std::exchange(m_partial, {}), events);
    }
    if (!m_partial.isEmpty())
        line(std::exchange(m_partial, {}), events);
    // An empty line dispatches an event the stream left open without its blank line.
    line(QByteArrayView(), events);
    m_afterCr = false;
}

void SseDecoder::line(QByteArrayView text, QList<QByteArray>& events)
{
    if (text.isEmpty()) {
        if (m_hasData) {
            m_data.chop(1); // the last line feed
            events.append(wellFormed(std::exchange(m_data, {})));
            m_hasData = false;
        }
        return;
    }
    if (text.front() == ':')
        return;
    const qsizetype colon = text.indexOf(':');
    const QByteArrayView field = colon < 0 ? text : text.first(colon);
    if (field != "data")
        return;
    // Example: "data: x" gives "x", but "data:  x" gives " x", since only one space is removed. A
    // bare "data" adds an empty line.
    QByteArrayView value = colon < 0 ? QByteArrayView() : text.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    m_data.append(value.data(), value.size());
    m_data.append('\n');
    m_hasData = true;
}
