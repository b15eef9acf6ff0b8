#pragma once

#include <QAbstractTableModel>

#include "workspace/filetree.h"
#include "workspace/writingstats.h"

class BookStore;
class FileOps;

// Per chapter of the open book: its words, the share the assistant wrote and
// when it was last changed. A screen reader reads it as the table it is.
class ChapterStatsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        Chapter,
        Words,
        AiShare,
        Edited,
        Columns
    };
    // The share as a fraction 0–1 in this role (AiShare column).
    static constexpr int ShareRole = Qt::UserRole + 1;

    explicit ChapterStatsModel(QObject* parent = nullptr);
    // Reads the chapters from the book's tree and their records from the statistics.
    void reload(const BookStore& book, const WritingStats& stats);
    // Whether any shown share is an estimate (the chapter changed outside the program).
    bool hasEstimates() const { return m_estimates; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A row's cells, worked out when the row is first shown: a book of
    // thousands of chapters would otherwise weigh every chapter, and ask each
    // file's time, before the view opens.
    struct Row
    {
        qint64 words = 0;
        double share = 0;
        bool estimate = false;
        QString edited;
    };
    const Row& row(int index) const;

    // The book's tree, words and records as they were at the last reload,
    // shared with the stores rather than copied: the rows point into the tree.
    FileTree m_tree;
    QHash<QString, qsizetype> m_words;
    QHash<QString, ChapterStats> m_records;
    QList<const FileNode*> m_chapters;
    mutable QHash<int, Row> m_rows; // by index, those worked out so far
    const FileOps* m_files = nullptr;
    bool m_estimates = false;
};
