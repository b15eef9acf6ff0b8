/*
 * Paints a QTextDocument directly through its layout and sizes itself to the text, adding sideways
 * scrolling, mouse selection, copying and link opening by hand. The constructor takes the document
 * as a child, sets its text width and connects the layout's size and update signals. fitHeight
 * then sets a fixed height and, for unwrapped text wider than the view, shows a horizontal bar
 * below the text. The bar drives m_offset, which shifts painting and every hit test. m_selection,
 * a cursor on the document, holds the selection that paintEvent draws and keyPressEvent copies.
 */
#include "ui/assistant/documentview.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "host/linkopener.h"
#include "ui/shared/theme.h"

namespace {

// What a screen reader reads of a part of a reply: its text.
class DocumentAccessible : public QAccessibleWidget
{
public:
    // Reported as static text, so assistive tools treat the view as read-only.
    explicit DocumentAccessible(DocumentView* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        // Name and Value both read the whole document as plain text; every other role falls back
        // to the widget's default.
        if (t == QAccessible::Name || t == QAccessible::Value)
            return static_cast<const DocumentView*>(widget())->document()->toPlainText();
        return QAccessibleWidget::text(t);
    }
};

// Factory for QAccessible that answers only for DocumentView objects and returns null for any
// other class.
QAccessibleInterface* documentAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String(DocumentView::staticMetaObject.className()))
        if (auto* view = qobject_cast<DocumentView*>(object))
            return new DocumentAccessible(view);
    return nullptr;
}

} // namespace

DocumentView::DocumentView(QTextDocument* document, Wrap wrap, LinkOpener* links, int width, QWidget* parent)
    : QWidget(parent), m_document(document), m_wrap(wrap), m_links(links), m_selection(document)
{
    // The static local runs the lambda once per process, so the factory is installed when the
    // first view is made.
    static const bool accessible = [] {
        QAccessible::installFactory(documentAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // As the document's QObject parent, the view deletes the document when it is destroyed.
    document->setParent(this);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    // A fixed vertical policy means the height comes only from fitHeight, never from the enclosing
    // layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(width, 0);
    // A text width of -1 lays lines out unwrapped at their natural width; the sideways scroll bar
    // then covers any excess.
    document->setTextWidth(wrap == Wrap::Lines ? width : -1);
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Any re-layout, such as streamed text growing the document, refits the height.
    connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, &DocumentView::fitHeight);
    connect(layout, &QAbstractTextDocumentLayout::update, this, [this] { update(); });
    fitHeight();
}

QSize DocumentView::sizeHint() const
{
    // Width 0 leaves the width to the layout; the height is whatever fitHeight last set.
    return {0, height()};
}

QSize DocumentView::minimumSizeHint() const
{
    return {0, height()};
}

void DocumentView::fitHeight()
{
    const QSizeF size = m_document->size();
    // Rounded up so the last line is not clipped; for example, a document height of 120.3 gives
    // 121.
    int h = int(std::ceil(size.height()));
    if (m_wrap == Wrap::None) {
        // Example: a 900 px code line in a 600 px view gives an overflow of 300, which becomes the
        // bar's maximum offset.
        const int overflow = int(std::ceil(size.width())) - width();
        if (overflow > 0) {
            if (!m_bar) {
                m_bar = new QScrollBar(Qt::Horizontal, this);
                m_bar->setCursor(Qt::ArrowCursor);
                connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
                    m_offset = value;
                    update();
                });
            }
            m_bar->setRange(0, overflow);
            m_bar->setPageStep(std::max(1, width()));
            m_bar->setSingleStep(20);
            const int barHeight = m_bar->sizeHint().height();
            // The bar sits directly under the text, and h grows by the bar's height so the bar
            // lies inside the widget.
            m_bar->setGeometry(0, h, width(), barHeight);
            m_bar->setVisible(true);
            h += barHeight;
        } else if (m_bar) {
            // Setting the value to 0 also resets m_offset through valueChanged, so text that no
            // longer overflows is not left scrolled.
            m_bar->setValue(0);
            m_bar->setVisible(false);
        }
    }
    if (h != height())
        setFixedHeight(h);
}

void DocumentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The comparison avoids a re-layout when only the height changed, which fitHeight itself
    // causes.
    if (m_wrap == Wrap::Lines && m_document->textWidth() != width())
        m_document->setTextWidth(width()); // lays out again and fits the height
    fitHeight();
}

void DocumentView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Painting is shifted left by the scroll offset, and the clip is moved the other way so that
    // it is expressed in document coordinates.
    painter.translate(-m_offset, 0);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(event->rect().translated(m_offset, 0));
    context.palette = palette();
    // The text colour is forced to the theme's ink, whatever the palette holds.
    context.palette.setColor(QPalette::Text, Theme::inkText);
    if (m_selection.hasSelection()) {
        // Inactive colours are used while unfocused, so the selection stays visible but muted.
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_selection;
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    m_document->documentLayout()->draw(&painter, context);
}

QPointF DocumentView::toDocument(QPointF point) const
{
    return point + QPointF(m_offset, 0);
}

int DocumentView::positionAt(QPointF point) const
{
    const int at = m_document->documentLayout()->hitTest(toDocument(point), Qt::FuzzyHit);
    // A miss (negative result) is taken as the end of the text: characterCount() - 1 is the last
    // cursor position, because the count includes the final paragraph separator.
    return at < 0 ? m_document->characterCount() - 1 : at;
}

QString DocumentView::anchorAt(QPointF point) const
{
    return m_document->documentLayout()->anchorAt(toDocument(point));
}

QString DocumentView::selectedText() const
{
    return m_selection.hasSelection() ? QTextDocumentFragment(m_selection).toPlainText() : QString();
}

QRect DocumentView::cursorRect(int position) const
{
    const QTextBlock block = m_document->findBlock(position);
    // A position outside any laid-out block gives an empty rect.
    if (!block.isValid() || !block.layout())
        return {};
    const QRectF blockRect = m_document->documentLayout()->blockBoundingRect(block);
    const int inBlock = position - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(inBlock);
    if (!line.isValid())
        return blockRect.toRect();
    const qreal x = line.cursorToX(inBlock);
    // A 1 px wide rect at the caret's x, moved by the scroll offset into view coordinates.
    return QRectF(blockRect.left() + x - m_offset, blockRect.top() + line.y(), 1, line.height()).toRect();
}

void DocumentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The link under the press is remembered, so that the release can tell a click on a link from
    // a drag that started on one.
    m_pressedAnchor = anchorAt(event->position());
    // Moving without KeepAnchor collapses any earlier selection to the pressed point.
    m_selection.setPosition(positionAt(event->position()));
    m_selecting = true;
    update();
}

void DocumentView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        m_selection.setPosition(positionAt(event->position()), QTextCursor::KeepAnchor);
        update();
        return;
    }
    // While no drag is in progress, the cursor only shows whether a link is under the mouse.
    setCursor(anchorAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void DocumentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    // std::exchange reads and clears the pressed link in one step, so it never outlives this
    // release.
    const QString pressed = std::exchange(m_pressedAnchor, QString());
    // A link opens only when nothing is selected and the press and the release hit the same link;
    // dragging across a link selects text instead.
    if (!m_selection.hasSelection() && !pressed.isEmpty() && anchorAt(event->position()) == pressed)
        openLink(pressed);
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selection.setPosition(positionAt(event->position()));
    // Selects the whole word around the double-clicked point.
    m_selection.select(QTextCursor::WordUnderCursor);
    update();
}

void DocumentView::keyPressEvent(QKeyEvent* event)
{
    // Copy with nothing selected falls through to ignore(), so the key reaches the parent.
    if (event == QKeySequence::Copy && m_selection.hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event == QKeySequence::SelectAll) {
        m_selection.select(QTextCursor::Document);
        update();
        return;
    }
    // Other keys are ignored, so they propagate to the parent widgets.
    event->ignore();
}

bool DocumentView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString href = anchorAt(help->pos());
        // The address as text: it may hold what looks like markup.
        if (href.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style=\"white-space:pre-wrap\">") + href.toHtmlEscaped() +
                                   QStringLiteral("</p>"),
                               this);
        // The event is handled here in full and never reaches QWidget::event, so the widget's
        // default tooltip does not show.
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update(); // the selection's colours follow the focus
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void DocumentView::openLink(const QString& href)
{
    // Every link of a reply is marked to open outside the program.
    if (!m_links || !LinkOpener::opensExternally(Qt::LeftButton, QGuiApplication::keyboardModifiers(), true))
        return;
    // A failed open is only logged; the click has no other effect.
    if (const Status opened = m_links->open(QUrl(href)); !opened.ok())
        qWarning().noquote() << "[assistant] open link failed:" << opened.error();
}

void DocumentView::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    // Only a turn that is mostly horizontal, on a visible bar, scrolls sideways. For example, an
    // angle delta x of -120 raises the bar's value by 60, and the bar clamps the value to its
    // range.
    if (m_bar && m_bar->isVisible() && std::abs(d.x()) > std::abs(d.y())) {
        m_bar->setValue(m_bar->value() - d.x() / 2);
        return;
    }
    event->ignore(); // the message list scrolls
}
