#pragma once

#include <QTextCursor>
#include <QWidget>

class LinkOpener;
class QScrollBar;
class QTextDocument;

// A read-only view of a rendered document that is as tall as its text, for
// the stacked parts of a reply. It is a plain widget that paints the
// document's own layout: a reply has hundreds of these, and a text browser
// each (a scroll area, two scroll bars and an editing control) cost most of
// a reply's rendering. It never scrolls vertically (the message list does)
// and passes vertical wheel turns on; without wrapping it scrolls sideways
// instead (code blocks), with a scroll bar only while the text is wider.
// Text can be selected with the mouse and copied; links go to the host's
// link opener.
class DocumentView : public QWidget
{
    Q_OBJECT
public:
    enum class Wrap
    {
        Lines,
        None
    };
    // `width` is the width the view is about to get, so its text is laid
    // out once rather than first at a default width.
    DocumentView(QTextDocument* document, Wrap wrap, LinkOpener* links, int width, QWidget* parent = nullptr);

    QTextDocument* document() const { return m_document; }
    Wrap wrap() const { return m_wrap; }
    QString selectedText() const;
    // Where the text at `position` is drawn, in the view.
    QRect cursorRect(int position) const;
    // How far a code block is scrolled sideways.
    int horizontalOffset() const { return m_offset; }
    QScrollBar* horizontalScrollBar() const { return m_bar; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeight();
    QPointF toDocument(QPointF point) const;
    int positionAt(QPointF point) const;
    QString anchorAt(QPointF point) const;
    void openLink(const QString& href);

    QTextDocument* m_document;
    Wrap m_wrap;
    LinkOpener* m_links;
    QScrollBar* m_bar = nullptr; // made when a code line first outgrows the view
    int m_offset = 0;
    QTextCursor m_selection;
    QString m_pressedAnchor;
    bool m_selecting = false;
};
