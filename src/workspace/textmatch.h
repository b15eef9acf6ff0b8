#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

// What to look for, and what to put in its place: shared by the chapter's
// find bar and the book-wide replace.
struct TextQuery
{
    QString find;
    QString replacement;
    bool matchCase = false; // letter case of Latin letters counts
    bool wholeWord = false; // a match may not begin or end inside a Latin word
    bool regex = false;     // `find` is a regular expression; $1, ${name}, $& in `replacement`

    bool operator==(const TextQuery&) const = default;
};

// One match: where it starts in the text and how long it is (UTF-16 units).
struct TextMatch
{
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    bool operator==(const TextMatch&) const = default;
};

// Finds the matches of a query in texts. An empty query finds nothing; an
// invalid expression finds nothing and says why in error(). Matches never
// overlap and are never empty, so each can be replaced on its own.
class TextMatcher
{
public:
    TextMatcher() = default;
    explicit TextMatcher(const TextQuery& query);

    const TextQuery& query() const { return m_query; }
    bool isEmpty() const { return m_query.find.isEmpty(); }
    bool valid() const { return m_error.isEmpty(); }
    // Why the expression cannot be used, for the author; empty when it can.
    const QString& error() const { return m_error; }

    // Every match in `text`, in order.
    QList<TextMatch> matches(QStringView text) const;
    // Whether `match` still matches at its place in `text`.
    bool matchesAt(QStringView text, const TextMatch& match) const;
    // The text that replaces `match` in `text`: the replacement, with capture
    // groups filled in for an expression.
    QString replacementFor(QStringView text, const TextMatch& match) const;
    // `text` with each of `chosen` (in order, not overlapping) replaced.
    QString replaced(QStringView text, const QList<TextMatch>& chosen) const;

private:
    bool boundaryOk(QStringView text, qsizetype start, qsizetype end) const;

    TextQuery m_query;
    QString m_error;
    QRegularExpression m_re; // expressions only
    bool m_fold = false;     // a literal search that must ignore letter case
};

// The line of `text` that holds `position`: from after the "\n" before it to the next "\n".
struct LineSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
};
LineSpan lineAt(QStringView text, qsizetype position);
