#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "pipeline/pipelinestore.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// One review comment: its text (or, while edited, a text area), and its
// accept, ignore and edit buttons or the save and cancel buttons.
class ReviewCard : public QWidget
{
    Q_OBJECT
public:
    ReviewCard(const ReviewComment& comment, const std::optional<QString>& editing,
               QWidget* parent = nullptr);

    const ReviewComment& comment() const { return m_comment; }
    // The text area while the card is edited, else null.
    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* button(const QString& name) const;
    // "已采纳 Accepted", "已修改采纳 Edited" or empty.
    QString stateText() const;

Q_SIGNALS:
    void acceptRequested();
    void ignoreRequested();
    void editRequested();
    void saveRequested(const QString& text);
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReviewComment m_comment;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_state = nullptr;
};

// The proofreading review list of the stage detail view: its heading and one
// card per comment, or a note while there are none. One card at a time can be
// edited; starting on another drops the first one's unsaved text.
class ReviewList : public QWidget
{
    Q_OBJECT
public:
    explicit ReviewList(PipelineStore& pipeline, QWidget* parent = nullptr);

    void setComments(const QList<ReviewComment>& comments);
    QList<ReviewCard*> cards() const;
    QLabel* emptyNote() const { return m_empty; }

private:
    void rebuild();

    PipelineStore& m_pipeline;
    QList<ReviewComment> m_comments;
    QString m_editingId; // empty: no card is edited
    QString m_editText;
    QVBoxLayout* m_cards;
    QLabel* m_empty;
};
