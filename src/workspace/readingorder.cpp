/*
 * Works out the order in which a book's chapters are read. Each name, or failing that the first
 * heading, is parsed for a part (front, body, back), chosen by a leading keyword, and for a
 * number. The number comes from a 第…章-style marker, a number after a part word, leading numerals,
 * or the first run of Arabic digits, and Chinese numerals are evaluated with units up to 亿.
 * readingOrder sorts each tree level by these keys with a stable sort and puts a folder's chapters
 * where the folder stands. applySavedOrder then lays the author's saved sequence over the places
 * of the chapters it still names.
 */
#include "readingorder.h"

#include <QSet>

#include <algorithm>

namespace {

int chineseDigit(QChar c)
{
    // A character's index in this string is its value, so 一 gives 1; a character not found gives
    // -1, which callers take as "not a digit".
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    switch (c.unicode()) {
    case u'〇':
        return 0;
    case u'两':
        return 2;
    case u'壹':
        return 1;
    case u'贰':
        return 2;
    case u'叁':
        return 3;
    default:
        return int(digits.indexOf(c));
    }
}

qint64 chineseUnit(QChar c)
{
    switch (c.unicode()) {
    case u'十':
    case u'拾':
        return 10;
    case u'百':
    case u'佰':
        return 100;
    case u'千':
    case u'仟':
        return 1000;
    case u'万':
        return 10000;
    case u'亿':
        return 100000000;
    default:
        return 0;
    }
}

int arabicDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    // Full-width digits count like ASCII ones, e.g. '３' gives 3.
    if (c >= u'０' && c <= u'９')
        return c.unicode() - u'０';
    return -1;
}

bool isNumeral(QChar c)
{
    // Unit characters count too, so a run such as 十二 is a single stretch of numerals.
    return chineseDigit(c) >= 0 || chineseUnit(c) > 0 || arabicDigit(c) >= 0;
}

// Digits only (Arabic, full-width, or a mixture): their positional value.
std::optional<qint64> arabicNumber(QStringView text)
{
    // Fifteen digits at most keep n * 10 + d well inside qint64; longer runs are not taken as
    // numbers.
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    qint64 n = 0;
    for (QChar c : text) {
        const int d = arabicDigit(c);
        if (d < 0)
            return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::optional<qint64> numeralValue(QStringView text)
{
    // A mixed run such as "1二" fails both readers: arabicNumber rejects 二 and chineseNumber
    // rejects 1.
    if (auto n = arabicNumber(text))
        return n;
    return chineseNumber(text);
}

const QStringList& frontWords()
{
    // 序章 comes before 序 so that a name starting with 序章 takes the longer word; with 序 first,
    // wordEnd would be 1.
    static const QStringList words{QStringLiteral("序章"), QStringLiteral("楔子"), QStringLiteral("引子"),
                                   QStringLiteral("序言"), QStringLiteral("前言"), QStringLiteral("序")};
    return words;
}

const QStringList& backWords()
{
    static const QStringList words{QStringLiteral("尾声"), QStringLiteral("后记"),
                                   QStringLiteral("番外"), QStringLiteral("完本感言"),
                                   QStringLiteral("终章"), QStringLiteral("附录")};
    return words;
}

// The numerals that start `text`.
QStringView leadingNumerals(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && isNumeral(text.at(end)))
        ++end;
    return text.left(end);
}

QStringView withoutEnding(QStringView name)
{
    // The dot must not be the first character, so a name like ".md" is kept whole; endings other
    // than md, txt and markdown stay on the name.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) {
        const QStringView ending = name.mid(dot + 1);
        if (ending.compare(u"md", Qt::CaseInsensitive) == 0 ||
            ending.compare(u"txt", Qt::CaseInsensitive) == 0 ||
            ending.compare(u"markdown", Qt::CaseInsensitive) == 0)
            return name.left(dot);
    }
    return name;
}

// The front or back word the name begins with (after white space and "#").
std::optional<ReadingKey::Part> partOf(QStringView name, qsizetype* wordEnd)
{
    for (const auto& [words, part] : {std::pair{&frontWords(), ReadingKey::Part::Front},
                                      std::pair{&backWords(), ReadingKey::Part::Back}}) {
        for (const QString& w : *words) {
            // A plain prefix test on the text as given, so the word must open the text; e.g. 番外二
            // gives Back with wordEnd 2.
            if (name.startsWith(w)) {
                *wordEnd = w.size();
                return part;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> chineseNumber(QStringView text)
{
    // Characters other than digits and units reject the whole text below, before any value is
    // built.
    if (text.isEmpty() || text.size() > 24)
        return std::nullopt;
    bool hasUnit = false;
    for (QChar c : text) {
        if (chineseUnit(c) > 0)
            hasUnit = true;
        else if (chineseDigit(c) < 0)
            return std::nullopt;
    }
    if (!hasUnit) {
        // 二〇二四, 一〇一: digit by digit.
        qint64 n = 0;
        for (QChar c : text)
            n = n * 10 + chineseDigit(c);
        return n;
    }
    qint64 total = 0;   // completed groups of 亿
    qint64 wan = 0;     // the group of 万 below them
    qint64 section = 0; // below 万
    qint64 digit = -1;  // the digit waiting for its unit
    // The value below 万 still open: completed units plus any digit still waiting, where a missing
    // digit counts as 0.
    const auto pending = [&] { return section + std::max<qint64>(digit, 0); };
    for (QChar c : text) {
        const qint64 unit = chineseUnit(c);
        if (unit == 0) {
            digit = chineseDigit(c);
            continue;
        }
        // Trace of 一亿零五万: 一 waits as 1; 亿 makes total (0 + 1) * 1e8; 零 then 五 leave digit 5; 万
        // makes wan 50000; the result is 100050000.
        if (unit == 100000000) {
            const qint64 below = wan + pending();
            // A unit with nothing before it counts once, so 亿 alone is 100000000 and 万 alone
            // (below) is 10000.
            total = (total + (below == 0 ? 1 : below)) * unit;
            wan = 0;
            section = 0;
        } else if (unit == 10000) {
            const qint64 below = pending();
            wan = (below == 0 ? 1 : below) * unit;
            section = 0;
        } else {
            // 十 alone means ten (十二 is twelve).
            section += (digit < 0 ? 1 : digit) * unit;
        }
        // Each digit is used by one unit only. Example: 一百零一 gives section 100 at 百, then 零 and 一
        // leave digit 1, and the end adds it: 101.
        digit = -1;
    }
    return total + wan + pending();
}

std::optional<qint64> chapterNumber(QStringView name)
{
    static const QString units = QStringLiteral("章卷回节部集篇幕话");
    // 第…章 and its kin.
    for (qsizetype at = name.indexOf(u'第'); at >= 0; at = name.indexOf(u'第', at + 1)) {
        // The numerals must be followed at once by one of the units, e.g. 第十二章 gives 12. 第二天 is
        // passed over because 天 is not a unit, and the search moves on to the next 第.
        const QStringView numerals = leadingNumerals(name.mid(at + 1));
        const qsizetype after = at + 1 + numerals.size();
        if (!numerals.isEmpty() && after < name.size() && units.contains(name.at(after)))
            if (auto n = numeralValue(numerals))
                return n;
    }
    // 番外二, 序章1.
    qsizetype wordEnd = 0;
    if (partOf(name, &wordEnd)) {
        QStringView rest = name.mid(wordEnd).trimmed();
        // Separators such as a space or colon are skipped, but a letter stops the skip. 番外：三 gives
        // 3, while 番外篇三 stops at 篇 and falls through to the rules below.
        while (!rest.isEmpty() && !isNumeral(rest.front()) && !rest.front().isLetter())
            rest = rest.mid(1);
        if (auto n = numeralValue(leadingNumerals(rest)))
            return n;
    }
    // 12、归来 / 十二、归来 / Chapter 12 / ch03.
    const QStringView lead = leadingNumerals(name);
    // A name made only of numerals is not taken here. 十二 alone gets no number, while 12 alone gets
    // 12 from the digit scan below.
    if (!lead.isEmpty() && lead.size() < name.size()) {
        const QChar next = name.at(lead.size());
        // A number led by Chinese numerals must be followed by a non-letter: 十二、归来 gives 12, but
        // in 一生, 一 is not taken as 1.
        if (auto n = numeralValue(lead); n && (arabicDigit(lead.front()) >= 0 || !next.isLetter()))
            return n;
    }
    // The first Arabic run anywhere in the name, e.g. ch03 gives 3. The scan ends at that run even
    // when it is too long to count, which then answers nullopt.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (arabicDigit(name.at(i)) < 0)
            continue;
        qsizetype end = i;
        while (end < name.size() && arabicDigit(name.at(end)) >= 0)
            ++end;
        return arabicNumber(name.mid(i, end - i));
    }
    return std::nullopt;
}

ReadingKey readingKey(const QString& name, const QString& heading)
{
    ReadingKey key;
    QStringView plain = withoutEnding(name).trimmed();
    QStringView head = QStringView(heading).trimmed();
    // Markdown heading marks are stripped, e.g. "## 楔子" becomes 楔子, so the heading can supply a
    // part word.
    while (head.startsWith(u'#'))
        head = head.mid(1).trimmed();
    qsizetype wordEnd = 0;
    // The name decides first; the heading is consulted only for what the name lacks, part and
    // number separately.
    if (auto part = partOf(plain, &wordEnd))
        key.part = *part;
    else if (auto headPart = partOf(head, &wordEnd))
        key.part = *headPart;
    key.number = chapterNumber(plain);
    if (!key.number && !head.isEmpty())
        key.number = chapterNumber(head);
    return key;
}

bool readsBefore(const ReadingKey& a, const ReadingKey& b)
{
    // Front before Body before Back, by the enum's declared order.
    if (a.part != b.part)
        return a.part < b.part;
    if (a.number.has_value() != b.number.has_value())
        return a.number.has_value();
    // Two unnumbered keys compare equal, so the stable sort keeps them in the order given.
    return a.number && *a.number < *b.number;
}

namespace {

void appendInOrder(const QList<ReadingEntry>& entries, QStringList& out)
{
    QList<std::pair<ReadingKey, const ReadingEntry*>> keyed;
    keyed.reserve(entries.size());
    for (const ReadingEntry& e : entries)
        keyed.append({readingKey(e.name, e.heading), &e});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return readsBefore(a.first, b.first); });
    for (const auto& [key, entry] : keyed) {
        // A folder is placed by its own key and emits only its chapters, recursively in place; no
        // folder path is output.
        if (entry->isDir)
            appendInOrder(entry->children, out);
        else
            out.append(entry->rel);
    }
}

} // namespace

QStringList readingOrder(const QList<ReadingEntry>& entries)
{
    QStringList out;
    appendInOrder(entries, out);
    return out;
}

QStringList applySavedOrder(const QStringList& order, const QStringList& saved)
{
    if (saved.isEmpty())
        return order;
    const QSet<QString> present(order.cbegin(), order.cend());
    QStringList sequence; // the saved chapters that still exist, each once
    QSet<QString> taken;
    // Chapters that no longer exist, and repeats, are skipped.
    for (const QString& rel : saved) {
        if (present.contains(rel) && !taken.contains(rel)) {
            sequence.append(rel);
            taken.insert(rel);
        }
    }
    QStringList out = order;
    qsizetype next = 0;
    // Example: order [a, b, c, d] and saved [c, x, a] give sequence [c, a]; the places of a and c
    // take c then a, giving [c, b, a, d].
    for (QString& rel : out)
        if (taken.contains(rel))
            rel = sequence.at(next++);
    return out;
}
