#include "ui/assistant/markdowndefinitions.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include <cmark-gfm.h>

#include "ui/assistant/markdownrender.h"

namespace {

constexpr qsizetype longestLabel = 999; // CommonMark's limit

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) ||
           (u >= 0x7b && u <= 0x7e);
}

// White space runs become one space: a label may run over lines.
QString oneLine(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

// Labels match without regard to case or runs of white space.
QString normalised(QStringView label)
{
    return oneLine(label).toCaseFolded();
}

// A label over several lines of a quotation, without the quotation's markers.
QString unquoted(QStringView label)
{
    static const QRegularExpression markers(QStringLiteral("\\n[ \\t>]*"));
    return label.toString().replace(markers, QStringLiteral(" "));
}

// Calls `found` (open, close) for every innermost pair of unescaped
// brackets, `open` and `close` being the brackets' positions.
template <typename F> void forEachBracketPair(QStringView text, F found)
{
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'[') {
            open = i;
        } else if (c == u']' && open >= 0) {
            if (i - open - 1 <= longestLabel)
                found(open, i);
            open = -1;
        }
    }
}

// A link destination in angle brackets that reads back as `url`: a
// backslash before every ASCII punctuation character, control characters
// (an entity may have made one) as numeric entities.
QString destination(const QString& url)
{
    QString out = QStringLiteral("<");
    out.reserve(url.size() + 8);
    for (QChar c : url) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QStringLiteral("&#%1;").arg(c.unicode());
            continue;
        }
        if (isAsciiPunctuation(c))
            out += u'\\';
        out += c;
    }
    return out + u'>';
}

QString fromUtf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

QSet<QString> MarkdownDefinitions::labelsIn(QStringView text)
{
    QSet<QString> labels;
    forEachBracketPair(text, [&](qsizetype open, qsizetype close) {
        const QStringView inside = text.mid(open + 1, close - open - 1);
        QString key = normalised(inside);
        if (key.isEmpty())
            return;
        if (inside.contains(u'\n'))
            labels.insert(normalised(unquoted(inside)));
        labels.insert(std::move(key));
    });
    return labels;
}

// The definitions of a block, as cmark-gfm reads them: each label that
// stands before a colon is looked up by a paragraph of its own put before
// the block, which becomes a link (or footnote reference) when the block
// defines the label.
std::vector<MarkdownDefinitions::Definition> MarkdownDefinitions::definitionsIn(QStringView block,
                                                                                qsizetype owner)
{
    std::vector<Definition> candidates;
    QSet<QString> seen;
    forEachBracketPair(block, [&](qsizetype open, qsizetype close) {
        if (close + 1 >= block.size() || block[close + 1] != u':')
            return;
        const QStringView inside = block.mid(open + 1, close - open - 1);
        QStringList labels{oneLine(inside)};
        if (inside.contains(u'\n'))
            labels.append(oneLine(unquoted(inside)));
        for (const QString& label : labels) {
            Definition d;
            d.label = label;
            d.key = label.toCaseFolded();
            if (d.key.isEmpty() || seen.contains(d.key))
                continue;
            seen.insert(d.key);
            d.owner = owner;
            candidates.push_back(std::move(d));
        }
    });
    if (candidates.empty())
        return {};
    QString probe;
    for (const Definition& d : candidates)
        probe += u'[' + d.label + QStringLiteral("]\n\n");
    probe += block;

    std::vector<Definition> found;
    ParsedMarkdown parsed(probe);
    cmark_node* paragraph = cmark_node_first_child(parsed.root());
    for (Definition& d : candidates) {
        if (!paragraph)
            break;
        cmark_node* first = cmark_node_first_child(paragraph);
        const auto type = first ? cmark_node_get_type(first) : CMARK_NODE_NONE;
        if (type == CMARK_NODE_LINK) {
            d.url = fromUtf8(cmark_node_get_url(first));
            found.push_back(std::move(d));
        } else if (type == CMARK_NODE_FOOTNOTE_REFERENCE) {
            d.footnote = true;
            found.push_back(std::move(d));
        }
        paragraph = cmark_node_next(paragraph);
    }
    return found;
}

const MarkdownDefinitions::Definition* MarkdownDefinitions::find(const QString& key, bool footnote) const
{
    const QHash<QString, size_t>& final = footnote ? m_footnotes : m_links;
    if (auto it = final.find(key); it != final.end())
        return &m_final[*it];
    for (const Definition& d : m_unfinished) {
        if (d.key == key && d.footnote == footnote)
            return &d;
    }
    return nullptr;
}

void MarkdownDefinitions::numberUnfinished()
{
    int next = m_finalFootnotes;
    for (Definition& d : m_unfinished) {
        if (d.footnote && !m_footnotes.contains(d.key))
            d.number = ++next;
    }
}

QString MarkdownDefinitions::meaning(const Definition& of) const
{
    const Definition* d = find(of.key, of.footnote);
    if (!d)
        return {};
    return d->footnote ? QString::number(d->number) : u'<' + d->url + u'>';
}

QSet<QString> MarkdownDefinitions::changedBy(const std::function<void()>& change,
                                             const std::vector<const std::vector<Definition>*>& touched)
{
    // Only the labels the change touches are compared: a reply may define
    // thousands.
    QHash<QString, QString> before;
    const auto keyOf = [](const Definition& d) { return (d.footnote ? u'^' : u'[') + d.key; };
    for (const auto* list : touched) {
        for (const Definition& d : *list)
            before.insert(keyOf(d), meaning(d));
    }
    const std::vector<Definition> unfinished = m_unfinished;
    for (const Definition& d : unfinished)
        before.insert(keyOf(d), meaning(d));
    change();
    QSet<QString> changed;
    const auto compare = [&](const Definition& d) {
        const QString key = keyOf(d);
        if (before.value(key) != meaning(d))
            changed.insert(d.key);
    };
    for (const auto* list : touched) {
        for (const Definition& d : *list)
            compare(d);
    }
    for (const Definition& d : unfinished)
        compare(d);
    for (const Definition& d : m_unfinished)
        compare(d);
    return changed;
}

QSet<QString> MarkdownDefinitions::addFinished(qsizetype start, QStringView block)
{
    // A definition needs a colon after its label.
    if (!block.contains(QStringLiteral("]:")))
        return {};
    const std::vector<Definition> found = definitionsIn(block, start);
    if (found.empty())
        return {};
    return changedBy(
        [&] {
            for (const Definition& d : found) {
                QHash<QString, size_t>& index = d.footnote ? m_footnotes : m_links;
                if (index.contains(d.key))
                    continue; // an earlier block's holds
                index.insert(d.key, m_final.size());
                m_byOwner.insert(start, m_final.size());
                m_final.push_back(d);
                if (d.footnote)
                    m_final.back().number = ++m_finalFootnotes;
            }
            numberUnfinished();
        },
        {&found});
}

QSet<QString> MarkdownDefinitions::setUnfinished(qsizetype start, QStringView block)
{
    // The unfinished block only grows while it is written.
    if (start == m_unfinishedStart && block.size() == m_unfinishedLength)
        return {};
    m_unfinishedStart = start;
    m_unfinishedLength = block.size();
    std::vector<Definition> found;
    if (block.contains(QStringLiteral("]:")))
        found = definitionsIn(block, start);
    if (found.empty() && m_unfinished.empty())
        return {};
    return changedBy(
        [&] {
            m_unfinished = found;
            numberUnfinished();
        },
        {&found});
}

void MarkdownDefinitions::clear()
{
    *this = MarkdownDefinitions();
}

bool MarkdownDefinitions::anyUnsettled(qsizetype start, const QSet<QString>& labels) const
{
    if (m_unfinished.empty() || start == m_unfinishedStart)
        return false;
    for (const Definition& d : m_unfinished) {
        if (labels.contains(d.key) && !(d.footnote ? m_footnotes : m_links).contains(d.key))
            return true;
    }
    return false;
}

MarkdownPrelude MarkdownDefinitions::preludeFor(qsizetype start, const QSet<QString>& labels) const
{
    MarkdownPrelude prelude;
    if (m_final.empty() && m_unfinished.empty())
        return prelude;
    std::vector<const Definition*> links;
    std::vector<const Definition*> footnotes;
    for (const QString& key : labels) {
        if (const Definition* d = find(key, false); d && d->owner != start)
            links.push_back(d);
        if (const Definition* d = find(key, true))
            footnotes.push_back(d);
    }
    // The block's own footnotes, even those it does not refer to.
    for (auto it = m_byOwner.find(start); it != m_byOwner.end() && it.key() == start; ++it) {
        if (m_final[*it].footnote)
            footnotes.push_back(&m_final[*it]);
    }
    if (start == m_unfinishedStart) {
        for (const Definition& d : m_unfinished) {
            if (d.footnote && find(d.key, true) == &d)
                footnotes.push_back(&d);
        }
    }
    if (links.empty() && footnotes.empty())
        return prelude;

    // In the reply's order, as cmark-gfm takes the first of labels it
    // counts as one.
    const auto inReplyOrder = [this](const Definition* a, const Definition* b) {
        const bool aFinal = a >= m_final.data() && a < m_final.data() + m_final.size();
        const bool bFinal = b >= m_final.data() && b < m_final.data() + m_final.size();
        return aFinal != bFinal ? aFinal : std::less<const Definition*>()(a, b);
    };
    std::sort(links.begin(), links.end(), inReplyOrder);
    QString text;
    // Titles are left out: replies do not show them.
    for (const Definition* d : links)
        text += u'[' + d->label + QStringLiteral("]: ") + destination(d->url) + u'\n';
    std::sort(footnotes.begin(), footnotes.end(),
              [](const Definition* a, const Definition* b) { return a->number < b->number; });
    footnotes.erase(std::unique(footnotes.begin(), footnotes.end()), footnotes.end());
    if (!footnotes.empty()) {
        text += u'\n';
        // Another block's footnote is defined with a stand-in text: only its
        // number shows here.
        for (const Definition* d : footnotes) {
            if (d->owner != start)
                text += u'[' + d->label + QStringLiteral("]: .\n\n");
        }
        // Referring to them in order makes cmark-gfm number them in order.
        QStringList references;
        for (const Definition* d : footnotes) {
            references.append(u'[' + d->label + u']');
            prelude.footnoteNumbers.append(d->number);
        }
        text += references.join(u' ') + u'\n';
    }
    text += u'\n';
    prelude.text = text.toUtf8();
    prelude.lines = int(text.count(u'\n'));
    return prelude;
}
