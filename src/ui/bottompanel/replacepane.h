#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include "workspace/bookreplace.h"

class BookStore;
class OptionToggle;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TextField;

// The search tab's replace mode: the replacement, the match case / whole
// word / expression options, and every hit of the book, file by file, as
// "before → after" with a check box per hit and per file. Replace All asks
// first, shows its progress (it can be cancelled between files) and then
// offers to undo the whole run in one step.
class ReplacePane : public QWidget
{
    Q_OBJECT
public:
    explicit ReplacePane(BookStore& book, QWidget* parent = nullptr);

    // Follows the search field and the book: previews again when anything the
    // hits depend on changed; `active` is false while the tab is not shown.
    void sync(const QString& query, bool active);

    BookReplace& engine() { return m_replace; }
    TextField* replaceField() const { return m_field; }
    OptionToggle* caseToggle() const { return m_case; }
    OptionToggle* wordToggle() const { return m_word; }
    OptionToggle* regexToggle() const { return m_regex; }
    QPushButton* replaceAllButton() const { return m_replaceAll; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* undoButton() const { return m_undo; }
    QTreeWidget* tree() const { return m_tree; }
    // The note above the list (an expression's error, the last run's summary).
    QString noteText() const;
    // The line shown for a hit.
    static QString hitLine(const ReplaceHit& hit);

    QCoro::Task<> replaceAll();
    QCoro::Task<> undo();

Q_SIGNALS:
    // A run or its undo ended.
    void runFinished();

private:
    struct Inputs
    {
        TextQuery query;
        bool active = false;
        QString book;
        const void* tree = nullptr;
        QString activeDoc;
        QString content;
        quint64 cacheRevision = 0;

        bool operator==(const Inputs&) const = default;
    };
    TextQuery currentQuery(const QString& find) const;
    void refreshPreview();
    void previewAgain();
    void showPreview();
    void onItemChanged(QTreeWidgetItem* item);
    void showCounts();
    void setNote(const QString& text, bool failure);

    BookStore& m_book;
    BookReplace m_replace;
    Inputs m_inputs;
    QString m_query;
    TextField* m_field;
    OptionToggle* m_case;
    OptionToggle* m_word;
    OptionToggle* m_regex;
    QPushButton* m_replaceAll;
    QWidget* m_progressRow;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QWidget* m_noteRow;
    QLabel* m_note;
    QPushButton* m_undo;
    QStackedWidget* m_pages;
    QLabel* m_empty;
    QTreeWidget* m_tree;
    bool m_filling = false;
};
