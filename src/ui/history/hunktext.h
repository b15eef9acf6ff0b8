#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "diffmarks.h"
#include "workspace/textdiff.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The marked text of one hunk in the review of a proposal. A long hunk (a
// deleted chapter, a rewritten scene) is shown folded, its first and last
// lines around a fold bar, so that opening the review never lays out the
// whole of it; the bar's button unfolds it into a scrolling box.
class HunkText : public QWidget
{
    Q_OBJECT
public:
    HunkText(const QString& oldText, const QString& newText, const DiffHunk& hunk, QWidget* parent = nullptr);

    // Above either limit a hunk is folded.
    static constexpr int foldLines = 12;
    static constexpr int foldChars = 2000;
    // What a folded hunk shows at either end.
    static constexpr int edgeLines = 3;
    static constexpr int edgeChars = 300;
    static constexpr int unfoldedMaxHeight = 480;

    bool isFoldable() const { return m_foldButton != nullptr; }
    bool isFolded() const { return m_folded; }
    void setFolded(bool folded);
    // The text shown now, without marks (the folded part left out).
    QString shownText() const;

    QLabel* headLabel() const { return m_head; }
    QLabel* tailLabel() const { return m_tail; }
    QPushButton* foldButton() const { return m_foldButton; }
    QLabel* foldNote() const { return m_foldNote; }
    QPlainTextEdit* unfoldedView() const { return m_full; }

private:
    QLabel* makeMarkedLabel(const QList<MarkedPiece>& pieces);
    void buildUnfolded();

    // The texts the pieces point into.
    QString m_oldText;
    QString m_newText;
    QList<MarkedPiece> m_pieces;
    qsizetype m_lines = 0; // of the shown text, unfolded
    qsizetype m_size = 0;
    QString m_shown; // the text shown folded (or whole when short), without marks
    bool m_folded = false;
    QLabel* m_head = nullptr;
    QLabel* m_tail = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_foldNote = nullptr;
    QPushButton* m_foldButton = nullptr;
    QPlainTextEdit* m_full = nullptr;
};
