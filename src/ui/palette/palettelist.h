#pragma once

#include <QAbstractScrollArea>

class PaletteSelection;

// The palette's rows: group, label and hint, the selected row highlighted, and
// a line of its own when nothing matches. It only shows the selection it is
// given; hovering and clicking a row are reported for the palette to act on.
class PaletteList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit PaletteList(const PaletteSelection& selection, QWidget* parent = nullptr);

    static constexpr int rowHeight = 32;
    static constexpr int groupWidth = 76;
    static constexpr int maxHeight = 300;
    static constexpr int emptyHeight = 56;

    // Call after the matches or the selection changed: resizes to the rows
    // (up to maxHeight), scrolls the selected row into view and repaints.
    void sync();
    // The row under `pos` (viewport coordinates), -1 for none.
    int rowAt(QPoint pos) const;
    // The row's rectangle in viewport coordinates.
    QRect rowRect(int row) const;
    // The height the list wants for its rows.
    int wantedHeight() const;

Q_SIGNALS:
    void rowHovered(int row);
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateScrollRange();

    const PaletteSelection& m_selection;
    int m_pressedRow = -1;
};
