#pragma once

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

#include "ui/assistant/markdownrender.h"

// The link reference definitions ("[label]: address") and footnotes
// ("[^label]: text") of one reply. A reply is parsed a block at a time, so a
// block that names a label defined in another block is parsed after a
// prelude that defines it and renders nothing. The first definition of a
// label in the reply holds; footnotes are numbered in the order the reply
// defines them.
class MarkdownDefinitions
{
public:
    // Reads the definitions of the finished block that begins at `start`.
    // Returns the labels whose meaning changed.
    QSet<QString> addFinished(qsizetype start, QStringView block);
    // Reads the definitions of the block still being written, which begins
    // at `start`; they hold until it changes. Returns the labels whose
    // meaning changed.
    QSet<QString> setUnfinished(qsizetype start, QStringView block);
    void clear();

    // The labels `text` may use or define: the text of every innermost pair
    // of brackets, normalised as labels are compared.
    static QSet<QString> labelsIn(QStringView text);
    // Whether one of `labels` is defined only by the block still being
    // written (other than the block at `start`): its meaning may change.
    bool anyUnsettled(qsizetype start, const QSet<QString>& labels) const;

    // What the block at `start` needs of the others: the definitions of the
    // `labels` it names, and a reference to each of those footnotes and to
    // its own (cmark-gfm drops a footnote nothing refers to), in the order
    // of their numbers.
    MarkdownPrelude preludeFor(qsizetype start, const QSet<QString>& labels) const;

private:
    struct Definition
    {
        QString key;   // normalised label
        QString label; // as written, on one line
        bool footnote = false;
        QString url;
        qsizetype owner = 0; // where the defining block begins
        int number = 0;      // of a footnote, in the reply
    };
    static std::vector<Definition> definitionsIn(QStringView block, qsizetype owner);
    // What `key` means now: the finished blocks' definition, else the unfinished block's.
    const Definition* find(const QString& key, bool footnote) const;
    void numberUnfinished();
    // What `of`'s label means now (empty: nothing).
    QString meaning(const Definition& of) const;
    // Makes `change` and returns the labels whose meaning it changed, of
    // those defined in `touched` and by the unfinished block.
    QSet<QString> changedBy(const std::function<void()>& change,
                            const std::vector<const std::vector<Definition>*>& touched);

    // The finished blocks' definitions, first of each label, in reply order.
    std::vector<Definition> m_final;
    QHash<QString, size_t> m_links;     // key -> index in m_final
    QHash<QString, size_t> m_footnotes; // key -> index in m_final
    QMultiHash<qsizetype, size_t> m_byOwner;
    int m_finalFootnotes = 0;
    // The unfinished block's definitions.
    std::vector<Definition> m_unfinished;
    qsizetype m_unfinishedStart = -1;
    qsizetype m_unfinishedLength = -1;
};
