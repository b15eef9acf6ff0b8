#pragma once

#include <QWidget>

class QScrollBar;

// A page that can be taller than the space it is given: one content widget,
// as wide as the page and at least as tall as its layout needs, scrolled
// vertically by a scroll bar of the page's own that shows only when needed.
// The wheel and the page keys scroll it, and a child reached with Tab is
// scrolled into sight. A QScrollArea builds a viewport and two framed scroll
// bars besides, which a view opened often pays for each time.
class ScrollPage : public QWidget
{
    Q_OBJECT
public:
    explicit ScrollPage(QWidget* parent = nullptr);

    // The widget to lay the page out in; owned by the page.
    QWidget* content() const { return m_content; }
    QScrollBar* scrollBar() const { return m_bar; }
    // Scrolls the least distance that shows `child`, a widget on the page.
    void ensureVisible(const QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Sizes the content for the page's width and sets the scroll range.
    void place();

    QWidget* m_content;
    QScrollBar* m_bar;
};
