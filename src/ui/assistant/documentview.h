#pragma once

#include <QTextBrowser>

class LinkOpener;

// A read-only view of a rendered document that is as tall as its text, for
// the stacked parts of a reply: it never scrolls vertically (the message list
// does) and passes vertical wheel turns on. Without wrapping it scrolls
// sideways instead (code blocks). Links go to the host's link opener.
class DocumentView : public QTextBrowser
{
    Q_OBJECT
public:
    enum class Wrap
    {
        Lines,
        None
    };
    DocumentView(QTextDocument* document, Wrap wrap, LinkOpener* links, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    Wrap m_wrap;
    LinkOpener* m_links;
};
