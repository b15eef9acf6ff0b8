/*
 * Draws a dimmed backdrop over the whole window with a centred card. The card holds a title, a
 * message, a one-line field, a content layout and two buttons. open() fills these from a
 * DialogRequest and keeps the completion in m_done. Every way out (OK, Enter, cancel, a backdrop
 * click, Escape) goes through finish(), which clears m_done before it hides and calls the
 * completion, so each completion runs at most once. dismiss() drops the completion without calling
 * it. m_generation rises on each open, finish and dismiss, so a delayed select-all left over from
 * an earlier open does nothing. The protected constructor reuses build() for larger dialogs and
 * hides the message and the field.
 */
#include "ui/frame/dialogview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

namespace {

constexpr int promptWidth = 380;
// The box never takes more of the window than this, across or down.
constexpr double maxShare = 0.9;
// The prompt's text is selected on a timer this long after open, and only while that same open is
// still showing.
constexpr int selectDelayMs = 30;
constexpr int markSize = 16;

// The box accepts its own presses, so a click inside the card never reaches
// DialogView::mousePressEvent, which would cancel.
class Box : public QWidget
{
public:
    explicit Box(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dialogBox"));
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()), Theme::inkRaised, Theme::inkBorder);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

void setVariant(QPushButton* button, const char* variant)
{
    button->setProperty("variant", QString::fromLatin1(variant));
    button->update(); // the style reads the variant when it paints
}

} // namespace

// The title comes from each request when it is opened, so the box is built untitled.
DialogView::DialogView(QWidget* window) : QWidget(window), m_boxWidth(promptWidth)
{
    build(QString());
    hide();
}

DialogView::DialogView(QWidget* window, const QString& title, int boxWidth)
    : QWidget(window), m_boxWidth(boxWidth), m_own(true)
{
    build(title);
    // Neither a message nor a field: the dialog's own content takes their place.
    m_message->hide();
    m_field->hide();
    // With no message or field between the title and the content, the box uses the content's 10 px
    // spacing instead of 12.
    m_box->layout()->setSpacing(m_content->spacing());
    // Here the buttons take Tab focus, so focusNextPrevChild can reach them, unlike the prompt and
    // confirm buttons set up in build().
    for (QPushButton* b : {m_cancel, m_ok})
        b->setFocusPolicy(Qt::TabFocus);
    setVariant(m_ok, "primary");
    hide();
}

void DialogView::build(const QString& title)
{
    QWidget* window = parentWidget();
    setObjectName(QStringLiteral("dialogView"));
    // The view itself can hold focus, so keys with nowhere else to go arrive in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    if (window) {
        setGeometry(window->rect());
        // The filter on the window is how the view follows the window's resizes.
        window->installEventFilter(this);
    }

    m_box = new Box(this);
    Theme::applyShadow(m_box, Theme::Shadow::Large);
    auto* column = new QVBoxLayout(m_box);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* mark = new QLabel(m_box);
    mark->setFixedSize(markSize, markSize);
    mark->setPixmap(Icons::pixmap(QStringLiteral("feather"), markSize, Theme::accent));
    header->addWidget(mark);
    m_title = new QLabel(title, m_box);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::interfaceFont(Theme::textMd, 600));
    Theme::setTextColor(m_title, Theme::inkText);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_message = new QLabel(m_box);
    m_message->setTextFormat(Qt::PlainText); // keeps the message's line breaks
    m_message->setWordWrap(true);
    m_message->setFont(Theme::interfaceFont(Theme::textLabel));
    Theme::setTextColor(m_message, Theme::inkDim);
    column->addWidget(m_message);

    m_field = new TextField(m_box);
    m_field->setFont(Theme::interfaceFont(Theme::textBase));
    // The filter on the field catches Escape in a prompt.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &DialogView::updateOk);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Enter confirms only the prompt whose field it was typed into.
        if (m_request.kind == DialogRequest::Kind::Prompt)
            confirm();
    });
    column->addWidget(m_field);

    m_content = new QVBoxLayout;
    m_content->setSpacing(10);
    column->addLayout(m_content);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = new QPushButton(m_box);
    m_ok = new QPushButton(m_box);
    for (QPushButton* b : {m_cancel, m_ok}) {
        // Buttons take no focus, so a confirm dialog reacts to no keys.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setFont(Theme::interfaceFont(Theme::textLabel, 500));
        b->setCursor(Qt::PointingHandCursor);
        footer->addWidget(b);
    }
    setVariant(m_cancel, "ghost");
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(); });
    column->addLayout(footer);
}

void DialogView::open(const DialogRequest& request, Completion done)
{
    // The old completion must be finished before m_done is replaced; done in the other order,
    // finish would call the new completion instead.
    if (m_done)
        finish(std::nullopt);
    m_request = request;
    m_done = std::move(done);
    const quint64 generation = ++m_generation;

    const bool prompt = request.kind == DialogRequest::Kind::Prompt;
    m_title->setText(request.title);
    m_message->setText(request.message);
    m_message->setVisible(!request.message.isEmpty());
    m_field->setVisible(prompt);
    m_field->setPlaceholderText(prompt ? request.placeholder : QString());
    m_field->setText(prompt ? request.defaultValue : QString());
    // An empty okText falls back to the built-in label, while cancelText is used as it comes.
    m_ok->setText(request.okText.isEmpty() ? QStringLiteral("确定 OK") : request.okText);
    m_cancel->setText(request.cancelText);
    // Only a confirm can be shown as danger; a prompt's OK is always primary.
    setVariant(m_ok, !prompt && request.danger ? "danger" : "primary");
    // Called directly because setText emits no textChanged when the text is unchanged, and a
    // confirm needs its OK enabled too.
    updateOk();

    present();
    // present() has just given focus to the view, so a prompt moves it on to its field.
    if (prompt) {
        m_field->setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(selectDelayMs, this, [this, generation] {
            if (generation == m_generation && m_done)
                m_field->selectAll();
        });
    }
}

void DialogView::present()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    relayout();
    setFocus(Qt::OtherFocusReason);
}

void DialogView::updateOk()
{
    const bool prompt = m_request.kind == DialogRequest::Kind::Prompt;
    // A prompt's OK stays disabled while the trimmed text is empty, so "   " disables it; a
    // confirm's OK is always enabled.
    m_ok->setEnabled(!prompt || !m_field->text().trimmed().isEmpty());
}

void DialogView::confirm()
{
    // Once the request is finished or dismissed, OK and Enter do nothing.
    if (!m_done)
        return;
    if (m_request.kind == DialogRequest::Kind::Confirm) {
        // A confirm answers with an empty QString, which is distinct from the nullopt of a cancel.
        finish(QString());
        return;
    }
    const QString text = m_field->text().trimmed();
    // Enter reaches here even while OK is disabled, so an empty field confirmed with Enter answers
    // nullopt.
    finish(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void DialogView::cancel()
{
    if (m_done)
        finish(std::nullopt);
}

void DialogView::dismiss()
{
    m_done = nullptr;
    ++m_generation;
    hide();
}

void DialogView::finish(std::optional<QString> answer)
{
    // m_done is moved out and cleared, and the view hidden, before the call. If the completion
    // opens a new request, open() then sees no pending completion, and the new request's show is
    // not undone by this hide.
    Completion done = std::move(m_done);
    m_done = nullptr;
    ++m_generation;
    hide();
    if (done)
        done(std::move(answer));
}

void DialogView::relayout()
{
    // The box is m_boxWidth wide but at most 90% of the view: 380 in a 400 px window gives
    // min(380, 360) = 360.
    const int width = std::min(m_boxWidth, int(this->width() * maxShare));
    m_box->setFixedWidth(width);
    QLayout* layout = m_box->layout();
    layout->activate();
    // Height follows the width when the layout supports it, so a wrapped message grows the box; it
    // is capped at 90% of the view's height.
    const int height =
        std::min(layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height(),
                 int(this->height() * maxShare));
    m_box->setFixedHeight(height);
    m_box->move((this->width() - width) / 2, (this->height() - height) / 2);
}

void DialogView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::backdrop);
}

void DialogView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Positions are in the view's coordinates. A press outside the card cancels; presses inside
    // are stopped by Box before they get here.
    if (!m_box->geometry().contains(event->position().toPoint()))
        cancel();
}

void DialogView::keyPressEvent(QKeyEvent* event)
{
    // Keys reaching the backdrop (a confirm has no field) do nothing and go no
    // further; a dialog of its own closes on Escape like its cancel button.
    event->accept();
    // In a prompt, Escape in the field is handled by eventFilter; a confirm ignores Escape.
    if (m_own && event->key() == Qt::Key_Escape)
        cancel();
}

bool DialogView::focusNextPrevChild(bool next)
{
    // Tab goes round the box's own controls and never to the widgets under
    // the backdrop (a prompt has only its field, so the focus stays there).
    QList<QWidget*> chain;
    // Walks the focus chain once round from the box back to it, collecting visible, enabled
    // descendants that accept Tab.
    for (QWidget* w = m_box->nextInFocusChain(); w != m_box; w = w->nextInFocusChain())
        if (m_box->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            chain.append(w);
    // With nothing to move to, the key is still consumed, so the focus never leaves the dialog.
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(focusWidget());
    const qsizetype n = chain.size();
    // With n = 2, Tab from index 1 gives (1 + 1) % 2 = 0 and Shift+Tab from 0 gives (0 + 1) % 2 =
    // 1. A focus outside the chain (at = -1) goes to the first or last entry.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool DialogView::eventFilter(QObject* watched, QEvent* event)
{
    // The view is kept the size of the window even while hidden; the box is refitted only while
    // shown.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (isVisible())
            relayout();
    } else if (watched == m_field && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Consuming Escape here keeps the field from handling it.
        cancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
