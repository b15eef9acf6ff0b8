/*
 * A plain-text input whose fixed height follows its document: at least three lines, at most
 * maxHeight, recomputed whenever the document layout reports a new size. Return and Enter are
 * taken over: alone they emit submitted, and with Shift they insert a line break.
 */
#include "ui/assistant/promptedit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>

#include <cmath>

#include "ui/shared/theme.h"

const QString PromptEdit::placeholder =
    QStringLiteral("让 AI 帮你续写、改写、润色… 可从左侧拖入文件 · 输入 \"/\" 查看指令");

PromptEdit::PromptEdit(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("promptEdit"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setFont(Theme::interfaceFont(Theme::textLabel));
    setPlaceholderText(placeholder);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(2);
    // Every edit, and any relayout after a width change, reports a new size and so refits the
    // height.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PromptEdit::fit);
    fit();
}

void PromptEdit::fit()
{
    // The floor is three line spacings plus the document margin above and below; a 20 px line
    // spacing gives 64 px.
    const int rows = 3 * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin());
    const int content = int(std::ceil(document()->size().height()));
    const int h = std::min(std::max(rows, content), maxHeight);
    setFixedHeight(h);
    // The vertical bar appears only once the content passes 200 px; below that nothing scrolls.
    setVerticalScrollBarPolicy(content > maxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void PromptEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier) {
            textCursor().insertText(QStringLiteral("\n"));
        } else {
            Q_EMIT submitted();
        }
        // The key is accepted and not passed on, so the base class never adds its own break and a
        // plain Enter leaves the text as it was.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
