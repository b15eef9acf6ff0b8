#pragma once

#include <QList>
#include <QWidget>

#include "ui/shared/panel.h"
#include "workspace/textmatch.h"

class EditorSurface;
class OptionToggle;
class QLabel;
class QPushButton;
class TextField;

// The chapter's find bar above the writing surface: a find field with match
// case, whole word and expression options, the position of the current match
// among all ("3/12"), and a replace row. Every match in the chapter is
// highlighted in the surface, the current one more strongly. Replacing edits
// the surface as typing does, so the store, the word count and the automatic
// save follow; Replace All is a single step of the surface's undo.
class FindBar : public Panel
{
    Q_OBJECT
public:
    explicit FindBar(EditorSurface& surface, QWidget* parent = nullptr);

    // Shows the bar (with the replace row when `replace`), takes a one-line
    // selection of the surface as the query and puts the caret in the find field.
    void open(bool replace);
    // Hides the bar and its highlights; the caret goes back to the surface,
    // on the current match.
    void close();
    void next();
    void previous();
    // Replaces the current match and moves to the one after it.
    void replaceCurrent();
    // Replaces every match in one step of the surface's undo.
    void replaceAll();
    // While the assistant's writing is revealed nothing may be replaced and
    // nothing is highlighted.
    void setLocked(bool locked);
    // The surface's text was edited or replaced: the matches are found again.
    void textChanged();

    bool replaceShown() const;
    const QList<TextMatch>& matches() const { return m_matches; }
    int current() const { return m_current; }
    // "{i}/{n}", the note for no match, or empty for an empty query.
    QString countText() const;
    // The expression's error; empty when there is none.
    QString errorText() const;
    TextField* findField() const { return m_find; }
    TextField* replaceField() const { return m_replace; }
    OptionToggle* caseToggle() const { return m_case; }
    OptionToggle* wordToggle() const { return m_word; }
    OptionToggle* regexToggle() const { return m_regex; }
    QPushButton* replaceButton() const { return m_replaceOne; }
    QPushButton* replaceAllButton() const { return m_replaceAll; }

    static QString noMatchText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextQuery query() const;
    // Finds the matches again; the current one is the first at or after `from`.
    void search(qsizetype from);
    void step(bool forward);
    void showCurrent();
    void showState();

    EditorSurface& m_surface;
    TextField* m_find;
    TextField* m_replace;
    QWidget* m_replaceRow;
    OptionToggle* m_case;
    OptionToggle* m_word;
    OptionToggle* m_regex;
    QLabel* m_count;
    QLabel* m_error;
    QPushButton* m_replaceOne;
    QPushButton* m_replaceAll;
    TextMatcher m_matcher;
    QList<TextMatch> m_matches;
    int m_current = -1;
    bool m_locked = false;
    qsizetype m_anchor = 0;    // where the caret was when the bar opened
    qsizetype m_resumeAt = -1; // after a replacement: the current match is the next from here
};
