/*
 * Builds the prompt box under the conversation: a row of chips for attachments and the quoted
 * chapter, the prompt editor, and a bar with the model button, a character count and send or stop.
 * sync reads the chat and settings stores and rebuilds the chips only when the attachments or the
 * quoted reference differ from what was last shown. syncButtons also runs on every text change.
 * handleDrag serves drags over both the box and the editor's viewport, and a drop adds the dragged
 * path as an attachment. Sending clears the editor and hands the text to the chat store.
 */
#include "ui/assistant/inputarea.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "ui/assistant/flowlayout.h"
#include "ui/assistant/modelswitcher.h"
#include "ui/assistant/panelbutton.h"
#include "ui/assistant/promptedit.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"
#include "workspace/bookstore.h"

// MIME type whose data is a UTF-8 book path; only drags that carry it are accepted.
const QString InputArea::dragType = QStringLiteral("application/x-zentora-path");
// Sent in place of the prompt when the user gives attachments but no text.
const QString InputArea::attachmentsOnlyText = QStringLiteral("请先阅读附件文件，等待我的后续指令。");

namespace {
// Chip names are cut to this width in pixels, and the model button's label to the width below.
constexpr int chipTextWidth = 140;
constexpr int modelTextWidth = 130;
} // namespace

// The rounded box: accent border while the input has the focus, and a soft
// accent ring while a book path is dragged over it.
class InputArea::Box : public QWidget
{
public:
    explicit Box(InputArea* area) : QWidget(area), m_area(area) { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border turns to the accent colour while a drag is over the box or the editor has
        // focus; the outer ring is drawn only during a drag.
        const bool hot = m_area->m_dragOver || m_area->m_edit->hasFocus();
        if (m_area->m_dragOver) {
            p.setPen(QPen(Theme::focusRing, Theme::focusRingWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), Theme::radiusCard, Theme::radiusCard);
        }
        // The card is inset by the ring width, so the ring drawn at the edge stays outside the
        // card's border.
        const QRectF inner = QRectF(rect()).adjusted(Theme::focusRingWidth, Theme::focusRingWidth,
                                                     -Theme::focusRingWidth, -Theme::focusRingWidth);
        paintCard(p, inner, Theme::inkRaised, hot ? Theme::accent : Theme::inkBorder, Theme::radiusCard);
    }
    void dragEnterEvent(QDragEnterEvent* event) override { m_area->handleDrag(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { m_area->handleDrag(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override { m_area->handleDrag(event); }
    // All four drag events go to handleDrag, which shares the drag state with the editor's
    // viewport filter.
    void dropEvent(QDropEvent* event) override { m_area->handleDrag(event); }

private:
    InputArea* m_area;
};

// An attached or quoted file: an icon, the name cut at 140 px, and a cross.
class InputArea::Chip : public QWidget
{
public:
    Chip(const QString& icon, const QString& text, const QString& tooltip, bool accent,
         std::function<void()> remove, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_accent(accent)
    {
        setObjectName(QStringLiteral("chip"));
        auto* row = new QHBoxLayout(this);
        // The 20 px left margin leaves room for the icon painted at x 6.
        row->setContentsMargins(20, 1, 2, 1);
        row->setSpacing(2);
        const QFont font = Theme::interfaceFont(Theme::textSm);
        // The label is elided once, at construction. The full text stays in m_text, and the
        // tooltip shows what the caller passed, which is the full path for attachments.
        m_label = makeLabel(QFontMetrics(font).elidedText(text, Qt::ElideRight, chipTextWidth), font,
                            accent ? Theme::accent : Theme::inkText, this);
        m_label->setToolTip(tooltip);
        m_text = text;
        row->addWidget(m_label);
        m_close = new PanelButton(PanelButton::Look::Ghost, QStringLiteral("cross"), QString(), this);
        m_close->setTextPx(Theme::textXs);
        m_close->setToolTip(QStringLiteral("移除 Remove"));
        row->addWidget(m_close);
        // The callback is moved into the lambda, so the chip owns it.
        connect(m_close, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
    }
    const QString& text() const { return m_text; }
    PanelButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()), m_accent ? Theme::accentSoft : Theme::inkPanel,
                  m_accent ? Theme::alpha(Theme::accent, 0.4) : Theme::inkBorder, Theme::radiusControl);
        Icons::paint(p, QRectF(6, (height() - 11) / 2.0, 11, 11), m_icon,
                     m_accent ? Theme::accent : Theme::inkDim);
    }

private:
    QString m_icon;
    QString m_text;
    bool m_accent;
    QLabel* m_label;
    PanelButton* m_close;
};

InputArea::InputArea(AiChatStore& chats, AiSettingsStore& settings, BookStore& book, QWidget* parent)
    : QWidget(parent), m_chats(chats), m_settings(settings), m_book(book), m_box(new Box(this)),
      m_chipRow(new QWidget(m_box)), m_chips(new FlowLayout(m_chipRow)),
      m_contextSwitch(
          new PanelButton(PanelButton::Look::Chip, QStringLiteral("quote"), QString(), m_chipRow)),
      m_loneContext(new PanelButton(PanelButton::Look::Ghost, QStringLiteral("quote"),
                                    QStringLiteral(" 上下文 OFF"), m_box)),
      m_edit(new PromptEdit(m_box)),
      m_modelButton(new PanelButton(PanelButton::Look::Ghost, QStringLiteral("sparkle"), QString(), m_box)),
      m_count(makeLabel(QStringLiteral("0 字"), Theme::interfaceFont(Theme::textSm), Theme::inkFaint, m_box)),
      m_send(new PanelButton(PanelButton::Look::Circle, QStringLiteral("arrow-up"), QString(), m_box)),
      m_stop(new PanelButton(PanelButton::Look::DangerCircle, QStringLiteral("stop"), QString(), m_box))
{
    setObjectName(QStringLiteral("inputArea"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addWidget(m_box);

    auto* column = new QVBoxLayout(m_box);
    // The padding includes the ring width, so the contents stay inside the card that Box paints.
    const int pad = Theme::focusRingWidth + 6;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(4);
    column->addWidget(m_chipRow);
    auto* lone = new QHBoxLayout;
    lone->addWidget(m_loneContext);
    lone->addStretch(1);
    column->addLayout(lone);
    column->addWidget(m_edit);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    bar->addWidget(m_modelButton);
    bar->addStretch(1);
    bar->addWidget(m_count);
    bar->addWidget(m_send);
    bar->addWidget(m_stop);
    column->addLayout(bar);

    m_contextSwitch->setToolTip(QStringLiteral("引用当前上下文 Toggle Context"));
    m_loneContext->setToolTip(QStringLiteral("开启上下文引用 Enable Context"));
    m_loneContext->setTextPx(Theme::textSm);
    m_modelButton->setToolTip(QStringLiteral("切换模型 Switch Model"));
    m_modelButton->setMaxTextWidth(modelTextWidth);
    m_modelButton->setTrailingIcon(QStringLiteral("chevron-down"));
    m_modelButton->setTextPx(Theme::textSm);
    m_send->setToolTip(QStringLiteral("发送 Send (Enter)"));
    m_stop->setToolTip(QStringLiteral("停止生成 Stop"));
    // The context switch is the first item added, and rebuildChips keeps it as the last item while
    // inserting chips in front of it.
    m_chips->addWidget(m_contextSwitch);

    // Watching the editor catches the focus changes that recolour the box; its viewport is watched
    // as well because drags land there rather than on the box.
    m_edit->installEventFilter(this);
    m_edit->viewport()->installEventFilter(this);
    connect(m_edit, &QTextEdit::textChanged, this, &InputArea::syncButtons);
    connect(m_edit, &PromptEdit::submitted, this, &InputArea::send);
    connect(m_send, &QAbstractButton::clicked, this, &InputArea::send);
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_chats.stop(); });
    connect(m_contextSwitch, &QAbstractButton::clicked, this, [this] { m_chats.toggleQuote(); });
    // Both context buttons toggle the same store flag; sync shows only one of them at a time.
    connect(m_loneContext, &QAbstractButton::clicked, this, [this] { m_chats.toggleQuote(); });
    connect(m_modelButton, &QAbstractButton::clicked, this, &InputArea::toggleSwitcher);
    sync();
}

void InputArea::toggleSwitcher()
{
    // The switcher is made on first use and kept afterwards. Its closed signal resets the button's
    // chevron and highlight, however the switcher was closed.
    if (!m_switcher) {
        m_switcher = new ModelSwitcher(m_settings, m_modelButton);
        connect(m_switcher, &Popover::closed, this, [this] {
            m_modelButton->setTrailingIcon(QStringLiteral("chevron-down"));
            m_modelButton->setHighlighted(false);
        });
    }
    // A second click on the button closes an open switcher.
    if (m_switcher->isOpen()) {
        m_switcher->close();
        return;
    }
    // Rebuilt before each opening, so it lists the current settings.
    m_switcher->rebuild();
    m_switcher->open(m_modelButton, Popover::Side::AboveLeftAligned);
    m_modelButton->setTrailingIcon(QStringLiteral("chevron-up"));
    m_modelButton->setHighlighted(true);
}

void InputArea::sync()
{
    const auto& state = m_chats.state();
    const bool quoted = !state.contextRef.isEmpty();
    // The chip row shows when quoting is on or there is something to list; otherwise only the lone
    // context button is shown.
    const bool showRow = state.quoteActive || quoted || !state.attachments.isEmpty();
    // Comparing with the lists last shown avoids remaking the chips on every sync, which runs on
    // each store change.
    if (!m_chipsBuilt || state.attachments != m_shownAttachments || state.contextRef != m_shownRef)
        rebuildChips();
    m_chipRow->setVisible(showRow);
    m_loneContext->setVisible(!showRow);
    m_contextSwitch->setLabel(state.quoteActive ? QStringLiteral(" 上下文 ON")
                                                : QStringLiteral(" 上下文 OFF"));
    m_contextSwitch->setHighlighted(state.quoteActive);
    m_modelButton->setLabel(
        modelDisplayName(m_settings.state().defaultModel, m_settings.state().customProviders));
    // An open switcher is refreshed, so it follows changes to the settings.
    if (m_switcher && m_switcher->isOpen())
        m_switcher->rebuild();
    syncButtons();
}

void InputArea::rebuildChips()
{
    const auto& state = m_chats.state();
    // Removes every item except the last one, the context switch. Each widget is hidden at once,
    // and deleteLater postpones its deletion until control returns to the event loop.
    while (m_chips->count() > 1) {
        QLayoutItem* item = m_chips->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int at = 0;
    m_chipTexts.clear();
    for (const QString& path : state.attachments) {
        // A chip shows only the last path segment, so a path ending in chapters/one.md shows
        // one.md, with the full path as its tooltip.
        const QString name = path.section(u'/', -1);
        auto* chip = new Chip(
            QStringLiteral("document"), name, path, false, [this, path] { m_chats.removeAttachment(path); },
            m_chipRow);
        m_chips->insertWidget(at++, chip);
        m_chipTexts.append(name);
    }
    if (!state.contextRef.isEmpty()) {
        QString name = state.contextRef;
        // The quoted reference shows as its chapter's name when a chapter in the book's tree has
        // that path, and as the raw reference otherwise.
        for (const FileNode* chapter : listChapters(m_book.state().tree)) {
            if (chapter->path == state.contextRef) {
                name = chapter->name;
                break;
            }
        }
        auto* chip = new Chip(
            QStringLiteral("quote"), name, state.contextRef, true,
            [this] { m_chats.setContextRef(std::nullopt); }, m_chipRow);
        m_chips->insertWidget(at++, chip);
        m_chipTexts.append(name);
    }
    m_shownAttachments = state.attachments;
    m_shownRef = state.contextRef;
    m_chipsBuilt = true;
}

void InputArea::syncButtons()
{
    const auto& state = m_chats.state();
    const QString text = m_edit->toPlainText();
    // The count is QString::size of the untrimmed text, so it counts UTF-16 code units, including
    // spaces.
    m_count->setText(QString::number(text.size()) + QStringLiteral(" 字"));
    // Send and stop swap places while a reply streams.
    m_send->setVisible(!state.streaming);
    m_stop->setVisible(state.streaming);
    // Send is enabled when there is non-blank text or at least one attachment, the same test that
    // send applies.
    m_send->setEnabled(!text.trimmed().isEmpty() || !state.attachments.isEmpty());
}

void InputArea::send()
{
    const auto& state = m_chats.state();
    const QString text = m_edit->toPlainText().trimmed();
    // send also repeats these checks itself, because Enter in the editor reaches it without regard
    // to the button's enabled state.
    if (state.streaming || (text.isEmpty() && state.attachments.isEmpty()))
        return;
    m_edit->clear();
    // An empty prompt that has attachments is sent as attachmentsOnlyText.
    m_chats.send(text.isEmpty() ? attachmentsOnlyText : text);
}

bool InputArea::handleDrag(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // A drag without a book path is refused and returns false, so default handling continues.
        if (!e->mimeData()->hasFormat(dragType))
            return false;
        e->acceptProposedAction();
        // Repaints only when the drag state first turns on, not on every move.
        if (!m_dragOver) {
            m_dragOver = true;
            m_box->update();
        }
        return true;
    }
    case QEvent::DragLeave:
        if (m_dragOver) {
            m_dragOver = false;
            m_box->update();
        }
        // DragLeave always returns false, so the editor also receives it.
        return false;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // A drop clears the highlight even when its data is refused.
        m_dragOver = false;
        m_box->update();
        if (!e->mimeData()->hasFormat(dragType))
            return false;
        e->acceptProposedAction();
        // The store keeps only Markdown files of the book, each once.
        m_chats.addAttachment(QString::fromUtf8(e->mimeData()->data(dragType)));
        return true;
    }
    default:
        return false;
    }
}

bool InputArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_box->update();
    if (watched == m_edit->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            // A drag that handleDrag accepts is consumed here; otherwise the editor's own drag
            // handling runs.
            if (handleDrag(event))
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InputArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A 1 px line along the top edge separates the input from the message list above.
    p.fillRect(QRect(0, 0, width(), 1), Theme::inkBorder);
}
