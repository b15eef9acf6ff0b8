#pragma once

#include <QString>

#include "ui/shared/panel.h"

class QLabel;

// What the status bar shows; the frame fills it from the book store and the AI
// settings (statusBarState).
struct StatusBarState
{
    qint64 documentWords = 0; // countWords of the active document's content
    bool hasActiveDoc = false;
    bool dirty = false;
    qint64 totalWords = 0;
    qint64 targetWords = 0;
    qint64 wordsToday = 0;
    QString modelLabel; // display label of the default model
    bool voiceInput = false;
    QString notice; // why a switch of document did not happen; empty: none
};

// The strip along the bottom of the window: save state, document words, book total
// against the target, words today, a notice when a switch of document was refused,
// model and voice switch. It only reads.
class StatusBar : public Panel
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setState(const StatusBarState& state);
    const StatusBarState& state() const { return m_state; }

    // The texts as shown, for tests.
    QString saveText() const;
    QString documentWordsText() const;
    QString totalText() const;    // total, and "/ 30w" when there is a target
    QString progressText() const; // empty without a target
    double progressFraction() const;
    QString todayText() const;
    QString modelText() const;
    QString voiceText() const;

private:
    class Dot;
    class Bar;

    StatusBarState m_state;
    Dot* m_dot;
    QLabel* m_save;
    QLabel* m_docWords;
    QLabel* m_total;
    QLabel* m_target;
    Bar* m_bar;
    QLabel* m_percent;
    QLabel* m_today;
    QLabel* m_notice;
    QLabel* m_model;
    QLabel* m_voice;
};
