/*
 * Pulls the string value of one named field out of JSON text that may still be arriving, by plain
 * text search rather than a full parse. decodeOne is the shared step for both readers: it decodes
 * one character or escape and tells the caller to go on, stop, or wait. extractJsonStringField
 * reads one whole text. JsonStringFieldReader splits the same search into stages and keeps its
 * position between calls, so each update() resumes where the last one stopped.
 */
#include "jsonfield.h"

namespace {

// Returns the value 0 to 15 of one hex digit in either case, or -1 for any other character.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Char means one character was appended and the index moved past it. Closed means the closing
// quote sits at the index, and the index is left on it.
enum class Step
{
    Char,
    Closed,
    Stop,
    Wait
};

// Decodes one character or escape at `i`. Wait: the text ends inside an
// escape (a later text may complete it); Stop: a bad \u escape ends the value.
Step decodeOne(QStringView raw, qsizetype& i, QString& out)
{
    const QChar c = raw[i];
    if (c == u'"')
        return Step::Closed;
    if (c != u'\\') {
        out.append(c);
        ++i;
        return Step::Char;
    }
    if (i + 1 >= raw.size())
        return Step::Wait;
    const QChar e = raw[i + 1];
    switch (e.unicode()) {
    case 'n':
        out.append(u'\n');
        break;
    case 't':
        out.append(u'\t');
        break;
    case 'r':
        out.append(u'\r');
        break;
    case 'b':
        out.append(u'\b');
        break;
    case 'f':
        out.append(u'\f');
        break;
    case 'u': {
        if (raw.size() - (i + 2) < 4)
            return Step::Wait;
        int code = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = hexDigit(raw[i + 2 + k]);
            if (d < 0)
                return Step::Stop;
            // Example: the digits 0, 0, 4, 1 give ((0*16+0)*16+4)*16+1 = 65, the letter A.
            code = code * 16 + d;
        }
        out.append(QChar(char16_t(code)));
        // Skips the backslash, the u and the four digits.
        i += 6;
        return Step::Char;
    }
    default: // \" \\ \/ and any other escaped character stand for themselves
        out.append(e);
        break;
    }
    i += 2;
    return Step::Char;
}

} // namespace

std::optional<QString> extractJsonStringField(QStringView raw, QStringView field)
{
    const QString needle = u'"' + field.toString() + u'"';
    const qsizetype at = raw.indexOf(needle);
    if (at < 0)
        return std::nullopt;
    // The first colon after the name is taken, whatever lies between them.
    const qsizetype colon = raw.indexOf(u':', at + needle.size());
    if (colon < 0)
        return std::nullopt;
    qsizetype i = colon + 1;
    while (i < raw.size() && raw[i].isSpace())
        ++i;
    if (i >= raw.size() || raw[i] != u'"')
        return std::nullopt;
    // Steps past the opening quote. The loop then stops at the closing quote, a bad escape, an
    // escape cut short or the end of the text, and the prefix decoded so far is returned in each
    // case.
    ++i;
    QString value;
    while (i < raw.size()) {
        if (decodeOne(raw, i, value) != Step::Char)
            break;
    }
    return value;
}

JsonStringFieldReader::JsonStringFieldReader(const QString& field) : m_needle(u'"' + field + u'"') {}

void JsonStringFieldReader::update(QStringView raw)
{
    if (m_stage == Stage::Name) {
        // The name may straddle the previous end: look back one needle length.
        const qsizetype from = qMax<qsizetype>(0, m_pos - (m_needle.size() - 1));
        const qsizetype at = raw.indexOf(m_needle, from);
        if (at < 0) {
            m_pos = raw.size();
            return;
        }
        m_pos = at + m_needle.size();
        m_stage = Stage::Colon;
    }
    if (m_stage == Stage::Colon) {
        const qsizetype colon = raw.indexOf(u':', m_pos);
        if (colon < 0) {
            m_pos = raw.size();
            return;
        }
        m_pos = colon + 1;
        m_stage = Stage::Space;
    }
    if (m_stage == Stage::Space) {
        while (m_pos < raw.size() && raw[m_pos].isSpace())
            ++m_pos;
        // Only white space so far: the stage stays Space and waits for more text.
        if (m_pos >= raw.size())
            return;
        // Any other value, such as a number or null, ends the search for good.
        if (raw[m_pos] != u'"') {
            m_stage = Stage::Absent;
            return;
        }
        ++m_pos;
        m_stage = Stage::Value;
    }
    if (m_stage == Stage::Value)
        readValue(raw);
}

void JsonStringFieldReader::readValue(QStringView raw)
{
    // Wait leaves m_pos on the unfinished escape, so the next call decodes it again from its
    // backslash with the longer text. A bad escape ends the value just as the closing quote does.
    while (m_pos < raw.size()) {
        switch (decodeOne(raw, m_pos, m_value)) {
        case Step::Char:
            continue;
        case Step::Closed:
        case Step::Stop:
            m_stage = Stage::Closed;
            return;
        case Step::Wait:
            return;
        }
    }
}

// There is a value from the opening quote on, even while it is empty or unfinished. There is none
// before that, or once the value has turned out not to be a string.
std::optional<QString> JsonStringFieldReader::value() const
{
    if (m_stage == Stage::Value || m_stage == Stage::Closed)
        return m_value;
    return std::nullopt;
}
