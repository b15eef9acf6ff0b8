/*
 * Finds, checks and fills in the matches of a TextQuery. The constructor settles everything once:
 * for a literal search, whether it must ignore letter case; for an expression, the compiled
 * pattern (wrapped for whole words) or an error text. matches() lists the matches, and matchesAt()
 * re-checks a stored one. replacementFor() expands the replacement for one match, and replaced()
 * stitches the replacements into the text; all of them read only the state the constructor built.
 * lineAt() finds the line around a position.
 */
#include "textmatch.h"

namespace {

// A letter, digit or underscore of a Latin word: whole-word matching looks at
// these only, so a Chinese name is found wherever it stands.
bool isLatinWordChar(QChar c)
{
    // ASCII letters, digits and underscore count as word characters. Above ASCII only letters of
    // the Latin script do, so CJK and other scripts never join a word.
    if (c.unicode() < 128)
        return c.isLetterOrNumber() || c == QLatin1Char('_');
    return c.isLetter() && c.script() == QChar::Script_Latin;
}

// Whether a case-blind search for `needle` can be an exact one: none of its
// characters has another letter case (Chinese text has none).
bool caseless(QStringView needle)
{
    for (const QChar c : needle) {
        if (c.isSurrogate())
            continue; // letters with case outside the BMP are too rare to matter here
        // Any character whose lower, upper or folded form differs needs a case-blind search: "A"
        // fails here, while "中" passes.
        if (c.toLower() != c || c.toUpper() != c || c.toCaseFolded() != c)
            return false;
        // Letters that other letters fold into (k for the Kelvin sign, s for the long s).
        if (c.isLetter() && c.unicode() < 0x250)
            return false;
    }
    return true;
}

} // namespace

TextMatcher::TextMatcher(const TextQuery& query) : m_query(query)
{
    if (m_query.find.isEmpty())
        return;
    if (!m_query.regex) {
        // A case-blind search whose needle has no cased letters runs as an exact one. m_fold is
        // set only here, so it stays false for expressions.
        m_fold = !m_query.matchCase && !caseless(m_query.find);
        return;
    }
    QString pattern = m_query.find;
    // The lookarounds reject a match with a Latin letter, digit or underscore right before or
    // after it. The non-capturing group keeps an alternation like a|b inside the check.
    if (m_query.wholeWord)
        pattern = QStringLiteral("(?<![\\p{Latin}0-9_])(?:%1)(?![\\p{Latin}0-9_])").arg(pattern);
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!m_query.matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_re = QRegularExpression(pattern, options);
    if (!m_re.isValid()) {
        // Offsets count in the pattern as written (the whole-word wrapper adds 26).
        qsizetype at = m_re.patternErrorOffset();
        if (m_query.wholeWord)
            at = std::max<qsizetype>(0, at - 26);
        // A non-empty m_error makes valid() false, so matches() and matchesAt() find nothing with
        // this matcher.
        m_error =
            QStringLiteral("正则表达式有误 Invalid expression: %1 (%2)").arg(m_re.errorString()).arg(at);
    } else {
        m_re.optimize();
    }
}

bool TextMatcher::boundaryOk(QStringView text, qsizetype start, qsizetype end) const
{
    if (!m_query.wholeWord)
        return true;
    // A match is rejected only when it cuts a word, that is, when the character before it and its
    // own first character are both word characters. A needle starting with a space may therefore
    // follow a letter.
    if (start > 0 && isLatinWordChar(text[start - 1]) && isLatinWordChar(text[start]))
        return false;
    // The same check on the right side. Requiring end > start keeps text[end - 1] inside the
    // match.
    if (end < text.size() && end > start && isLatinWordChar(text[end]) && isLatinWordChar(text[end - 1]))
        return false;
    return true;
}

QList<TextMatch> TextMatcher::matches(QStringView text) const
{
    QList<TextMatch> out;
    if (m_query.find.isEmpty() || !valid())
        return out;
    if (!m_query.regex) {
        const QStringView needle(m_query.find);
        const Qt::CaseSensitivity cs = m_fold ? Qt::CaseInsensitive : Qt::CaseSensitive;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = text.indexOf(needle, from, cs);
            if (at < 0)
                break;
            // After a match the search resumes past its end, so matches never overlap: "aa" in
            // "aaaa" gives starts 0 and 2. A rejected hit advances by one, so a match beginning
            // inside it is still found.
            if (boundaryOk(text, at, at + needle.size())) {
                out.append({at, needle.size()});
                from = at + needle.size();
            } else {
                from = at + 1;
            }
        }
        return out;
    }
    auto it = m_re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Empty matches, such as those of "x*", are dropped so every listed match is non-empty;
        // the iterator itself moves past them.
        if (m.capturedLength() > 0)
            out.append({m.capturedStart(), m.capturedLength()});
    }
    return out;
}

bool TextMatcher::matchesAt(QStringView text, const TextMatch& match) const
{
    if (match.start < 0 || match.end() > text.size() || match.length == 0 || !valid() || isEmpty())
        return false;
    if (!m_query.regex) {
        const Qt::CaseSensitivity cs = m_fold ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return match.length == m_query.find.size() &&
               text.sliced(match.start, match.length).compare(m_query.find, cs) == 0 &&
               boundaryOk(text, match.start, match.end());
    }
    // Runs the expression anchored at the stored start, on the whole text so lookbehind still sees
    // what precedes it. The match counts only if its length is unchanged.
    const auto m = m_re.match(text, match.start, QRegularExpression::NormalMatch,
                              QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() && m.capturedLength() == match.length;
}

QString TextMatcher::replacementFor(QStringView text, const TextMatch& match) const
{
    if (!m_query.regex)
        return m_query.replacement;
    // Matching again at the stored start recovers the capture groups. If the expression no longer
    // matches there, the replacement is used as written.
    const auto m = m_re.match(text, match.start, QRegularExpression::NormalMatch,
                              QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch())
        return m_query.replacement;
    // $1 … $99, ${name}, $& (the whole match), $$; \n, \t and \\ as in common editors.
    const QString& r = m_query.replacement;
    QString out;
    out.reserve(r.size());
    const int groups = m_re.captureCount();
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r[i];
        // A backslash before anything other than n, t or another backslash falls through and is
        // copied as is.
        if (c == QLatin1Char('\\') && i + 1 < r.size()) {
            const QChar n = r[i + 1];
            if (n == QLatin1Char('n') || n == QLatin1Char('t') || n == QLatin1Char('\\')) {
                if (n == QLatin1Char('n'))
                    out += QLatin1Char('\n');
                else if (n == QLatin1Char('t'))
                    out += QLatin1Char('\t');
                else
                    out += n;
                ++i;
                continue;
            }
        }
        if (c != QLatin1Char('$') || i + 1 >= r.size()) {
            out += c;
            continue;
        }
        const QChar n = r[i + 1];
        if (n == QLatin1Char('$')) {
            out += n;
            ++i;
        } else if (n == QLatin1Char('&')) {
            out += m.capturedView(0);
            ++i;
        } else if (n.isDigit() && n.unicode() < 128) {
            int group = n.digitValue();
            qsizetype used = 1;
            if (i + 2 < r.size() && r[i + 2].isDigit() && r[i + 2].unicode() < 128 &&
                group * 10 + r[i + 2].digitValue() <= groups) {
                group = group * 10 + r[i + 2].digitValue();
                used = 2;
            }
            // A group number beyond the count, such as "$7" with 3 groups, is copied literally;
            // "$0" gives the whole match.
            if (group <= groups)
                out += m.capturedView(group);
            else
                out += r.mid(i, used + 1);
            i += used;
        } else if (n == QLatin1Char('{')) {
            // With no closing brace or an unknown name, only the "$" is written, and the loop then
            // copies "{name}" one character at a time.
            const qsizetype close = r.indexOf(QLatin1Char('}'), i + 2);
            const QString name = close < 0 ? QString() : r.mid(i + 2, close - i - 2);
            if (!name.isEmpty() && m_re.namedCaptureGroups().contains(name)) {
                out += m.capturedView(name);
                i = close;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

QString TextMatcher::replaced(QStringView text, const QList<TextMatch>& chosen) const
{
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    // Each replacement is computed against the original text, so the offsets in `chosen` stay
    // valid; they must be in order and must not overlap.
    for (const TextMatch& m : chosen) {
        out += text.sliced(at, m.start - at);
        out += replacementFor(text, m);
        at = m.end();
    }
    out += text.sliced(at);
    return out;
}

LineSpan lineAt(QStringView text, qsizetype position)
{
    // before is the last newline strictly before position, or -1 when there is none. In "ab\ncd",
    // position 4 gives before 2 and after 5, so the span is {3, 5}.
    const qsizetype before = position > 0 ? text.first(position).lastIndexOf(QLatin1Char('\n')) : -1;
    qsizetype after = text.indexOf(QLatin1Char('\n'), position);
    if (after < 0)
        after = text.size();
    return {before + 1, after};
}
