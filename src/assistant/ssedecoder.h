#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Decodes a Server-Sent Events stream by the HTML event-stream rules: lines end
// in CR, LF or CRLF (also across chunk boundaries), a leading byte-order mark
// is dropped, the data lines of an event are joined with LF and the event is
// dispatched at a blank line. Event names, ids, retry fields and comments are
// ignored. An event the stream ends in without its closing blank line is
// dispatched by finish(), as services often leave that line off.
//
// Data is returned as UTF-8. Lines are only split at ASCII bytes, so a
// character split between chunks is joined; malformed bytes become U+FFFD.
class SseDecoder
{
public:
    // Appends the data of every event completed by `chunk` to `events`.
    void feed(QByteArrayView chunk, QList<QByteArray>& events);
    // At the end of the stream: appends the data of the event still being read.
    void finish(QList<QByteArray>& events);

private:
    void line(QByteArrayView text, QList<QByteArray>& events);

    QByteArray m_partial; // an unfinished line
    QByteArray m_data;    // data of the event being read
    bool m_hasData = false;
    bool m_afterCr = false; // the previous line ended in CR: skip a following LF
    bool m_started = false; // past a possible byte-order mark
};
