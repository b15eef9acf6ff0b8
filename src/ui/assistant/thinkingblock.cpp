/*
 * Streams a reply's reasoning into a read-only text body under a clickable header. showReasoning
 * either appends the new tail of the text or replaces the whole text, and keeps a one-character
 * caret mark at the end while the reasoning is live. The header reads the block's live and open
 * flags to pick its label, icon colour and chevron. fitBody runs on every document size change and
 * grows the body up to maxBodyHeight. followEnd keeps the view scrolled to the bottom, but only
 * while the block is both live and open.
 */
#include "ui/assistant/thinkingblock.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "ui/shared/card.h"
#include "ui/shared/hoverbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/theme.h"

namespace {
// Appended after the text while live; being one character, a single deletePreviousChar removes it
// again.
const QString caretMark = QStringLiteral("▍");
constexpr int headerHeight = 24;
} // namespace

class ThinkingBlock::Header : public HoverButton
{
public:
    explicit Header(ThinkingBlock* block) : HoverButton(block), m_block(block)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(headerHeight);
        refresh();
    }
    // Called after the block's live flag changes, so the label matches the current streaming
    // state.
    void sync()
    {
        setText(m_block->m_live ? QStringLiteral("正在思考…") : QStringLiteral("思考过程 Thinking"));
        update();
    }

protected:
    // Transparent when not hovered, so paintBackground leaves the header unfilled until the
    // pointer is over it.
    QColor stateColour() const override { return isHot() ? Theme::inkHover : QColor(Qt::transparent); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBackground(p, Theme::radiusControl);
        const int icon = 12;
        const double top = (height() - icon) / 2.0;
        const QColor fg = m_block->m_live ? Theme::accent : Theme::inkDim;
        Icons::paint(p, QRectF(8, top, icon, icon), QStringLiteral("brain"), fg);
        p.setFont(Theme::interfaceFont(Theme::textCaption));
        p.setPen(fg);
        // The text starts after the 8 px inset, the 12 px icon and a 6 px gap; width() - 48 leaves
        // room for the chevron at the right edge.
        p.drawText(QRect(8 + icon + 6, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        Icons::paint(p, QRectF(width() - 8 - icon, top, icon, icon),
                     m_block->m_open ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"),
                     Theme::inkFaint);
    }

private:
    ThinkingBlock* m_block;
};

ThinkingBlock::ThinkingBlock(QWidget* parent)
    : QWidget(parent), m_header(new Header(this)), m_body(new QTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
    m_body->setReadOnly(true);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setAcceptRichText(false);
    m_body->setUndoRedoEnabled(false);
    m_body->setContextMenuPolicy(Qt::NoContextMenu);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setFont(Theme::interfaceFont(Theme::textCaption));
    m_body->viewport()->setAutoFillBackground(false);
    m_body->document()->setDocumentMargin(8);
    Theme::setTextColor(m_body, Theme::inkDim);
    QPalette pal = m_body->palette();
    pal.setColor(QPalette::Text, Theme::inkDim);
    m_body->setPalette(pal);
    // Appending text or rewrapping after a width change both resize the document, and each change
    // refits the body's height.
    connect(m_body->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ThinkingBlock::fitBody);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setOpen(!m_open); });
    m_header->sync();
}

QAbstractButton* ThinkingBlock::header() const
{
    return m_header;
}

QString ThinkingBlock::shownText() const
{
    return m_body->toPlainText();
}

void ThinkingBlock::setOpen(bool open)
{
    m_open = open;
    m_body->setVisible(open);
    m_header->update();
    // Reopening a block that is still streaming jumps straight to the newest text.
    followEnd();
}

void ThinkingBlock::showReasoning(const QString& text, bool live)
{
    const bool wasLive = m_live;
    m_live = live;
    QTextCursor c(m_body->document());
    c.movePosition(QTextCursor::End);
    // The caret is taken off first, so the document again matches m_text, which never holds the
    // caret.
    if (m_caret) {
        c.deletePreviousChar();
        m_caret = false;
    }
    // Reasoning only grows while it streams: compare the end of what is shown.
    const qsizetype probe = std::min<qsizetype>(m_text.size(), 32);
    const bool extends =
        text.size() >= m_text.size() &&
        QStringView(text).mid(m_text.size() - probe, probe) == QStringView(m_text).right(probe);
    if (extends) {
        c.insertText(text.mid(m_text.size()));
    } else {
        m_body->setPlainText(text);
        // setPlainText replaces the document's contents, so a fresh cursor is taken at its new end
        // for the caret.
        c = QTextCursor(m_body->document());
        c.movePosition(QTextCursor::End);
    }
    m_text = text;
    if (m_live) {
        c.insertText(caretMark);
        m_caret = true;
    }
    // The block closes only when live turns off, and only the first time, so a block the user
    // reopens later stays open.
    if (wasLive && !m_live && !m_closedOnce) {
        m_closedOnce = true; // the answer has started
        setOpen(false);
    }
    m_header->sync();
    followEnd();
}

void ThinkingBlock::fitBody()
{
    // Rounds the document height up. For example, 200.3 becomes 201, which is over 192, so the
    // body is fixed at 192 and gets a scroll bar. A height of 150 gives a 150 px body with no
    // scroll bar.
    const int h = int(std::ceil(m_body->document()->size().height()));
    m_body->setFixedHeight(std::min(h, maxBodyHeight));
    m_body->setVerticalScrollBarPolicy(h > maxBodyHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    followEnd();
}

void ThinkingBlock::followEnd()
{
    // Once streaming ends, or while the block is closed, the user's scroll position is left alone.
    if (m_live && m_open)
        m_body->verticalScrollBar()->setValue(m_body->verticalScrollBar()->maximum());
}
