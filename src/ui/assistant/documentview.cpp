#include "ui/assistant/documentview.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QGuiApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "host/linkopener.h"

DocumentView::DocumentView(QTextDocument* document, Wrap wrap, LinkOpener* links, QWidget* parent)
    : QTextBrowser(parent), m_wrap(wrap), m_links(links)
{
    document->setParent(this);
    setDocument(document);
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(wrap == Wrap::None ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setLineWrapMode(wrap == Wrap::None ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &DocumentView::fitHeight);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &DocumentView::fitHeight);
    // A code block shows its start; new text must not scroll it sideways.
    connect(document, &QTextDocument::contentsChanged, this, [this] {
        setTextCursor(QTextCursor(this->document()));
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    });
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Every link of a reply is marked to open outside the program.
        if (m_links &&
            LinkOpener::opensExternally(Qt::LeftButton, QGuiApplication::keyboardModifiers(), true))
            if (const Status opened = m_links->open(url); !opened.ok())
                qWarning().noquote() << "[assistant] open link failed:" << opened.error();
    });
    fitHeight();
}

QSize DocumentView::sizeHint() const
{
    return {QTextBrowser::sizeHint().width(), height()};
}

QSize DocumentView::minimumSizeHint() const
{
    return {0, height()};
}

void DocumentView::fitHeight()
{
    int h = int(std::ceil(document()->size().height()));
    if (m_wrap == Wrap::None && horizontalScrollBar()->maximum() > 0)
        h += horizontalScrollBar()->sizeHint().height();
    if (h != height())
        setFixedHeight(h);
    verticalScrollBar()->setValue(0); // it shows all of its text
}

void DocumentView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void DocumentView::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    if (m_wrap == Wrap::None && std::abs(d.x()) > std::abs(d.y())) {
        QTextBrowser::wheelEvent(event);
        return;
    }
    event->ignore(); // the message list scrolls
}
