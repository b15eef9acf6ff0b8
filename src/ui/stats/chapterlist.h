#pragma once

#include <QWidget>

class ChapterStatsModel;
class QScrollBar;

// The chapters of the statistics view as a table painted row by row: its
// chapter, words, the assistant's share with a thin bar, and when it was
// last edited. Only the rows in sight are drawn, so a book of thousands of
// chapters opens as fast as one of ten; a screen reader reads it as the
// table it is, cell by cell, from the model.
class ChapterList : public QWidget
{
    Q_OBJECT
public:
    explicit ChapterList(ChapterStatsModel& model, QWidget* parent = nullptr);

    ChapterStatsModel* model() const { return &m_model; }
    // The row with the keyboard's focus, shown as chosen; -1 for none.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    // Where a row, or a cell of it, lies now (empty when scrolled out of sight).
    QRect rowRect(int row) const;
    QRect cellRect(int row, int column) const;
    // The row under a point, or -1.
    int rowAt(const QPoint& pos) const;
    QRect headerRect() const;
    QScrollBar* scrollBar() const { return m_scroll; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutScrollBar();
    void scrollTo(int row);
    int columnLeft(int column) const;
    int bodyWidth() const;
    void paintHeader(QPainter& p) const;
    void paintRow(QPainter& p, int row) const;
    void paintPath(QPainter& p, const QRect& cell, const QString& path) const;
    void setHovered(int row);

    ChapterStatsModel& m_model;
    QScrollBar* m_scroll;
    int m_current = -1;
    int m_hovered = -1;
};
