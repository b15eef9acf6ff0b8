#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// What the editor shows without an active document: an invitation to write the
// first chapter when the book has none, otherwise a hint to pick a file.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyState(QWidget* parent = nullptr);

    void setHasChapters(bool hasChapters);
    bool hasChapters() const { return m_hasChapters; }

Q_SIGNALS:
    void newChapterRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hasChapters = true;
    QWidget* m_icon;
    QLabel* m_title;
    QLabel* m_hint;
    QPushButton* m_button;
};
