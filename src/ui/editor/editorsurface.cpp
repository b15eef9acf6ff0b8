#include "ui/editor/editorsurface.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>

#include "ui/shared/theme.h"

namespace {

QFont headingFont()
{
    QFont f = Theme::manuscriptFont(Theme::textBase);
    f.setLetterSpacing(QFont::AbsoluteSpacing, Theme::textBase * Theme::spacingWidest);
    return f;
}

QTextBlockFormat manuscriptBlock()
{
    // A fixed pitch of 1.9 × the text size: Qt's proportional height would scale
    // the face's own line spacing, which for CJK faces is far above the size.
    QTextBlockFormat block;
    block.setLineHeight(EditorSurface::lineHeight * Theme::textManuscript, QTextBlockFormat::FixedHeight);
    return block;
}

QTextCharFormat markFormat()
{
    QTextCharFormat f;
    f.setForeground(Theme::accent);
    return f;
}

// The document's text with its paragraph separators as "\n". Unlike
// toPlainText() it keeps no-break spaces and line separators as they are.
QString textOf(const QString& raw)
{
    QString text = raw;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

EditorSurface::EditorSurface(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("editorSurface"));
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setTabChangesFocus(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFont(Theme::manuscriptFont(Theme::textManuscript));
    QPalette p = palette();
    p.setColor(QPalette::Text, Theme::inkText);
    p.setColor(QPalette::Highlight, Theme::selection);
    p.setColor(QPalette::HighlightedText, Theme::inkText);
    setPalette(p);
    // No document of its own until one is shown: measuring the heading would
    // load the manuscript's faces before the first frame, which shows none.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &EditorSurface::viewMoved);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &EditorSurface::showVisibleMarks);
}

QTextDocument* EditorSurface::makeDocument(QStringView text, bool withMark)
{
    // Filled before it is shown: laying out a detached document costs nothing,
    // and the block format given to the first block carries over to every
    // line break inserted after it. Each document starts with an empty edit
    // history, so no undo reaches back into another document's text; a
    // document for the typing reveal keeps none at all.
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setTopMargin(topPadding + headingHeight() + headingGap);
    frame.setBottomMargin(bottomPadding);
    doc->rootFrame()->setFrameFormat(frame);
    QTextCursor cursor(doc);
    cursor.setBlockFormat(manuscriptBlock());
    cursor.insertText(text.toString());
    if (withMark)
        cursor.insertText(QString(caretMark), markFormat());
    else
        doc->setUndoRedoEnabled(true);
    return doc;
}

void EditorSurface::adoptDocument(QTextDocument* document)
{
    // Only the documents made here are ours to delete; the first belongs to the widget.
    QTextDocument* old = QTextEdit::document();
    if (old && old->parent() != this)
        old = nullptr;
    m_quiet = true;
    setDocument(document);
    m_quiet = false;
    rereadText();
    connect(document, &QTextDocument::contentsChange, this, &EditorSurface::onContentsChange);
    connect(document, &QTextDocument::contentsChanged, this, &EditorSurface::onContentsChanged);
    if (old && old != document)
        old->deleteLater();
    Q_EMIT textShown();
}

void EditorSurface::onContentsChanged()
{
    if (m_quiet || m_revealing)
        return;
    Q_EMIT edited(plainText());
}

void EditorSurface::rereadText()
{
    m_text = textOf(document()->toRawText());
}

void EditorSurface::onContentsChange(int position, int removed, int added)
{
    // Qt may count the document's closing separator in a change; the text
    // has none, and a change it cannot place makes it read everything again.
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype end = qsizetype(position) + added;
    if (position < 0 || removed < 0 || end > length || position + qsizetype(removed) > m_text.size()) {
        rereadText();
        return;
    }
    QTextCursor range(document());
    range.setPosition(position);
    range.setPosition(int(end), QTextCursor::KeepAnchor);
    m_text.replace(position, removed, textOf(range.selectedText()));
    if (m_text.size() != length)
        rereadText();
}

void EditorSurface::showText(const QString& text)
{
    m_revealing = false;
    adoptDocument(makeDocument(text, false));
}

void EditorSurface::setHeading(const QString& heading)
{
    if (heading == m_heading)
        return;
    m_heading = heading;
    viewport()->update();
}

int EditorSurface::headingHeight() const
{
    return QFontMetrics(headingFont()).height();
}

bool EditorSurface::holdsCaret() const
{
    return window()->focusWidget() == this;
}

std::optional<QString> EditorSurface::insertAtCaret(const QString& text)
{
    if (!holdsCaret() || isReadOnly())
        return std::nullopt;
    m_quiet = true;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    m_quiet = false;
    ensureCursorVisible();
    return plainText();
}

QString EditorSurface::selectedPlainText() const
{
    return textOf(textCursor().selectedText());
}

void EditorSurface::applyFormat(Format format)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const QTextCharFormat current = cursor.charFormat();
    QTextCharFormat change;
    switch (format) {
    case Format::Bold:
        change.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        break;
    case Format::Italic:
        change.setFontItalic(!current.fontItalic());
        break;
    case Format::Underline:
        change.setFontUnderline(!current.fontUnderline());
        break;
    }
    // A look, not an edit: the stored text does not change.
    m_quiet = true;
    cursor.mergeCharFormat(change);
    m_quiet = false;
}

void EditorSurface::revealStart(QStringView text)
{
    adoptDocument(makeDocument(text, true));
    m_revealing = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void EditorSurface::revealAppend(QStringView text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousCharacter);
    // Before the mark, in the text's own format.
    cursor.setCharFormat(QTextCharFormat());
    cursor.insertText(text.toString());
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void EditorSurface::revealFinish()
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    if (cursor.selectedText() == QString(caretMark))
        cursor.removeSelectedText();
    // The author's history starts here: none of the reveal's steps, nor the
    // mark, can be undone back into the text.
    document()->setUndoRedoEnabled(true);
    m_revealing = false;
    rereadText();
}

void EditorSurface::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F3 && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        Q_EMIT findStepRequested(!(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_F:
            Q_EMIT findRequested(false);
            return;
        case Qt::Key_H:
            Q_EMIT findRequested(true);
            return;
        case Qt::Key_B:
            applyFormat(Format::Bold);
            return;
        case Qt::Key_I:
            applyFormat(Format::Italic);
            return;
        case Qt::Key_U:
            applyFormat(Format::Underline);
            return;
        default:
            break;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void EditorSurface::keyReleaseEvent(QKeyEvent* event)
{
    QTextEdit::keyReleaseEvent(event);
    Q_EMIT selectionSettled();
}

void EditorSurface::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    Q_EMIT selectionSettled();
}

void EditorSurface::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusLeft();
}

void EditorSurface::resizeEvent(QResizeEvent* event)
{
    placeColumn();
    QTextEdit::resizeEvent(event);
    showVisibleMarks();
    Q_EMIT viewMoved();
}

void EditorSurface::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    showVisibleMarks();
    Q_EMIT viewMoved();
}

void EditorSurface::setFindMarks(QList<TextMatch> marks, int current)
{
    m_marks = std::move(marks);
    m_markCurrent = current;
    m_markedFrom = m_markedTo = -1;
    showVisibleMarks();
}

void EditorSurface::showVisibleMarks()
{
    if (m_marks.isEmpty()) {
        if (!extraSelections().isEmpty())
            setExtraSelections({});
        m_markedFrom = m_markedTo = -1;
        return;
    }
    // The text positions at the view's corners; a line cut by an edge counts
    // whole. Qt lays a long text out in slices after it is shown; hit tests
    // need the layout, which asking for the page count completes.
    (void)document()->pageCount();
    const QRect view = viewport()->rect();
    const qsizetype from = cursorForPosition(view.topLeft()).block().position();
    const QTextBlock last = cursorForPosition(view.bottomRight()).block();
    const qsizetype to = last.position() + last.length();
    if (from == m_markedFrom && to == m_markedTo)
        return;
    m_markedFrom = from;
    m_markedTo = to;
    auto first = std::lower_bound(m_marks.cbegin(), m_marks.cend(), from,
                                  [](const TextMatch& m, qsizetype at) { return m.end() <= at; });
    QTextCharFormat plain;
    plain.setBackground(Theme::alpha(Theme::stateRunning, 0.28));
    QTextCharFormat strong;
    strong.setBackground(Theme::alpha(Theme::stateRunning, 0.75));
    strong.setForeground(Theme::inkBg);
    QList<ExtraSelection> shown;
    for (auto it = first; it != m_marks.cend() && it->start < to; ++it) {
        ExtraSelection e;
        e.cursor = QTextCursor(document());
        e.cursor.setPosition(int(it->start));
        e.cursor.setPosition(int(it->end()), QTextCursor::KeepAnchor);
        e.format = (it - m_marks.cbegin()) == m_markCurrent ? strong : plain;
        shown.append(e);
    }
    setExtraSelections(shown);
}

void EditorSurface::placeColumn()
{
    // The text column is at most 720 px wide and centred; the scroll bar stays
    // at the area's right edge.
    const int available = width() - Theme::scrollBarWidth;
    const int column = std::clamp(available - 2 * sidePadding, 0, columnWidth);
    const int left = std::max(sidePadding, (available - column) / 2);
    const int right = std::max(0, available - column - left);
    setViewportMargins(left, 0, right, 0);
}

void EditorSurface::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (m_heading.isEmpty())
        return;
    QPainter p(viewport());
    p.setFont(headingFont());
    p.setPen(Theme::inkFaint);
    const QRect line(0, topPadding - verticalScrollBar()->value(), viewport()->width(), headingHeight());
    if (line.intersects(event->rect()))
        p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, m_heading);
}
