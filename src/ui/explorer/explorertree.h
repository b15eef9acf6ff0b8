#pragma once

#include <QListView>
#include <QPoint>
#include <QString>

class ExplorerDelegate;
class ExplorerModel;

// The tree area: the rows of the model drawn by the delegate, the empty
// states, and the pointer: hover, clicks on rows and on their hover buttons,
// drags of a row's path, and right-clicks.
class ExplorerTree : public QListView
{
    Q_OBJECT
public:
    ExplorerTree(ExplorerModel& model, QWidget* parent = nullptr);

    ExplorerModel& explorerModel() const { return m_model; }
    ExplorerDelegate* delegate() const { return m_delegate; }
    // The rectangle of `row` in viewport coordinates.
    QRect rowRect(int row) const;
    // The centre of the hover button `id` of `row`, in viewport coordinates, as
    // the row shows it while hovered; a null point when the row has no such button.
    QPoint buttonCentre(int row, const QString& id) const;
    int hoveredRow() const;

Q_SIGNALS:
    void rowClicked(int row);
    void buttonClicked(int row, const QString& id, QPoint globalPos);
    // `row` is -1 outside the rows (the blank area).
    void menuRequested(int row, QPoint globalPos);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int rowAt(QPoint pos) const;
    void setHovered(int row);
    QString buttonAt(int row, QPoint pos) const;
    void startRowDrag(int row);
    void paintEmptyState(QPainter& p, const QRect& area, const QString& line, const QString& sub) const;

    ExplorerModel& m_model;
    ExplorerDelegate* m_delegate;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragged = false;
};
