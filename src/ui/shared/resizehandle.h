#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ColorTransition;

// A 3 px bar on a panel edge that resizes the panel by dragging; double-click
// returns it to its reset size.
class ResizeHandle : public QWidget
{
    Q_OBJECT
public:
    enum class Dir
    {
        X, // a vertical bar that changes a width
        Y  // a horizontal bar that changes a height
    };
    struct Options
    {
        Dir dir = Dir::X;
        int min = 0;
        int max = 0;
        int reset = 0;
        bool invert = false; // the region lies right of or below the handle
        QString tooltip = defaultTooltip();
    };
    static QString defaultTooltip();

    // `currentSize` reads the region's size when a drag starts; `setSize` receives each new size.
    ResizeHandle(Options options, std::function<int()> currentSize, std::function<void(int)> setSize,
                 QWidget* parent = nullptr);

    // While collapsed the handle is invisible and lets the pointer through.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    bool isDragging() const { return m_dragging; }

    // The size for a pointer `delta` px from where a drag of a region of `startSize` began.
    static int dragSize(int startSize, double delta, const Options& options);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    double coordinate(const QMouseEvent* event) const;
    void endDrag();
    void updateLine();

    Options m_options;
    std::function<int()> m_currentSize;
    std::function<void(int)> m_setSize;
    ColorTransition* m_line;
    bool m_collapsed = false;
    bool m_hovered = false;
    bool m_dragging = false;
    double m_startCoordinate = 0;
    int m_startSize = 0;
};
