#pragma once

#include <QString>
#include <QStringView>
#include <QTextEdit>

#include <functional>
#include <optional>

#include "workspace/textmatch.h"

class FocusFade;

// The writing surface: a plain-text manuscript in the serif face (17 px by
// default) with a 1.9 line height, in a column at most 720 px wide (or the
// width the author chose), under a heading line with the document's name. Its
// whole text is the document; bold, italic and underline only change how the
// text looks here and are never part of that text.
//
// Two writing modes: typewriter mode keeps the caret's line at the middle of
// the view while the author types, moves the caret or pastes; focus mode
// fades every paragraph but the caret's (see FocusFade).
class EditorSurface : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int defaultColumnWidth = 720;
    static constexpr int sidePadding = 24;
    static constexpr int topPadding = 32;
    static constexpr int bottomPadding = 32;
    static constexpr int headingGap = 16;
    static constexpr double lineHeight = 1.9;
    // Shown after the revealed text while the assistant writes.
    static constexpr QChar caretMark = QChar(0x258D); // ▍

    enum class Format
    {
        Bold,
        Italic,
        Underline
    };

    explicit EditorSurface(QWidget* parent = nullptr);

    // The document as plain text, line breaks as "\n". Kept up to date edit by
    // edit, so asking costs nothing however long the chapter is.
    QString plainText() const { return m_text; }
    // Replaces the whole text; the author's edit history starts afresh.
    void showText(const QString& text);
    void setHeading(const QString& heading);
    QString heading() const { return m_heading; }

    // Whether the author's caret is in the surface: it holds the window's focus.
    bool holdsCaret() const;
    // Puts `text` in at the caret, replacing the selection, and answers the
    // whole new text; nothing when the caret is elsewhere or edits are barred.
    std::optional<QString> insertAtCaret(const QString& text);
    // The selection's text with "\n" line breaks; empty when nothing is selected.
    QString selectedPlainText() const;
    // Toggles a format on the selection, on screen only.
    void applyFormat(Format format);

    // The writing column's maximum width in px.
    void setColumnWidth(int px);
    int columnWidth() const { return m_columnWidth; }
    // The manuscript face (families in preference order) and size in px; the
    // line height stays 1.9 times the size.
    void setManuscriptFace(const QStringList& families, int px);
    int fontPx() const { return m_fontPx; }
    // The pitch of one manuscript line in px.
    int linePitch() const;
    void setTypewriter(bool on);
    bool typewriter() const { return m_typewriter; }
    void setFocusMode(bool on);
    bool focusMode() const;
    FocusFade* focusFade() const { return m_fade; }

    // The typing reveal: `revealStart` shows `text` and the caret mark in place of
    // the document, `revealAppend` adds text before the mark, `revealFinish`
    // removes the mark. None of them is an edit of the author's.
    void revealStart(QStringView text);
    void revealAppend(QStringView text);
    void revealFinish();
    bool revealing() const { return m_revealing; }

    // The find bar's matches, in order, and which one is current (-1: none).
    // Only the matches in view are painted, so thousands cost no more than a few.
    void setFindMarks(QList<TextMatch> marks, int current);
    const QList<TextMatch>& findMarks() const { return m_marks; }
    int currentFindMark() const { return m_markCurrent; }
    // How many marks are painted now (those in view).
    qsizetype paintedFindMarks() const { return extraSelections().size(); }

Q_SIGNALS:
    // The author changed the text; `text` is the whole new text.
    void edited(const QString& text);
    // A mouse button or key was released inside the surface: the selection may
    // have changed.
    void selectionSettled();
    void focusLeft();
    // The visible part moved or changed size: floating marks follow it.
    void viewMoved();
    // Ctrl+F (find) or Ctrl+H (find and replace) in the surface.
    void findRequested(bool replace);
    // F3 (forward) or Shift+F3 in the surface.
    void findStepRequested(bool forward);
    // A new text was put in place of the whole document (not an edit).
    void textShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // A new document holding `text`, in the manuscript's block and frame formats.
    QTextDocument* makeDocument(QStringView text, bool withMark);
    void adoptDocument(QTextDocument* document);
    void placeColumn();
    int headingHeight() const;
    // The space above the text: the padding and the heading.
    int topSpace() const;
    void onScrollRangeChanged(int min, int max);
    // Gives the scroll bar the room past the text's ends the mode asks for.
    void widenScrollRange();
    // Typewriter mode: scrolls so that the caret's line is at the middle.
    void centreCaret();
    void onCursorMoved();
    // Runs the handling of a key press, typed text or a paste; in typewriter
    // mode a caret it moved is brought to the middle afterwards.
    void keyDriven(const std::function<void()>& handle);
    void onContentsChanged();
    void onContentsChange(int position, int removed, int added);
    // Reads the whole text from the document again.
    void rereadText();
    // Paints the marks in view (and only those) as extra selections.
    void showVisibleMarks();

    QString m_heading;
    QString m_text;
    bool m_quiet = false; // changes made by the program, not by the author
    bool m_revealing = false;
    QList<TextMatch> m_marks;
    int m_markCurrent = -1;
    // The range of text positions whose marks are painted now.
    qsizetype m_markedFrom = -1;
    qsizetype m_markedTo = -1;
    int m_columnWidth = defaultColumnWidth;
    int m_fontPx = 17;
    bool m_typewriter = false;
    // Set while a key press or paste is being handled: only such caret moves
    // are centred, so a mouse selection or a hand scroll is never fought.
    bool m_keyMove = false;
    bool m_caretMoved = false;
    // The vertical scroll range QTextEdit gives the document, before the room
    // typewriter mode adds; set while that room is being added.
    int m_plainMin = 0;
    int m_plainMax = 0;
    bool m_widening = false;
    FocusFade* m_fade;
};
