/*
 * Builds the assistant panel's header as one horizontal row: caption, stretch, new-chat and
 * history buttons, a painted sparkle and the elided default-model name. The new-chat button asks
 * the chat store for a new session, and the history button toggles a popover made on first use.
 * sync() must be called when chats or settings change: it refreshes the session count on the
 * history button, the model name and an open popover's list. paintEvent draws only a one-pixel
 * bottom border.
 */
#include "ui/assistant/assistantheader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "ui/assistant/elidedlabel.h"
#include "ui/assistant/historypopover.h"
#include "ui/assistant/panelbutton.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

// A 12 px square that paints the sparkle icon in the accent colour across its whole rect.
class Sparkle : public QWidget
{
public:
    explicit Sparkle(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Icons::paint(p, QRectF(rect()), QStringLiteral("sparkle"), Theme::accent);
    }
};

} // namespace

AssistantHeader::AssistantHeader(AiChatStore& chats, AiSettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_chats(chats), m_settings(settings),
      m_new(
          new PanelButton(PanelButton::Look::Ghost, QStringLiteral("plus"), QStringLiteral(" 新对话"), this)),
      m_history(new PanelButton(PanelButton::Look::Ghost, QStringLiteral("clock"), QString(), this)),
      m_model(new ElidedLabel(Theme::interfaceFont(Theme::textSm), Theme::accent, this))
{
    setObjectName(QStringLiteral("assistantHeader"));
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 1);
    row->setSpacing(2);
    m_caption = makeLabel(QStringLiteral("AI 助手 ASSISTANT"),
                          Theme::interfaceFont(Theme::textSm, 700, Theme::spacingWide), Theme::inkDim, this);
    row->addWidget(m_caption);
    row->addStretch(1);
    row->addWidget(m_new);
    row->addWidget(m_history);
    row->addSpacing(4);
    row->addWidget(new Sparkle(this));
    row->addSpacing(2);
    // Stretch 0 keeps the model label at its size hint; the row's only stretch sits after the
    // caption.
    row->addWidget(m_model, 0);
    m_new->setToolTip(QStringLiteral("新对话 New Chat"));
    m_history->setToolTip(QStringLiteral("历史会话 Chat History"));
    connect(m_new, &QAbstractButton::clicked, this, [this] { m_chats.newSession(); });
    connect(m_history, &QAbstractButton::clicked, this, &AssistantHeader::toggleHistory);
    // Fills the count and model name from the stores' current state.
    sync();
}

void AssistantHeader::toggleHistory()
{
    if (!m_popover) {
        // Parented to the history button, so it is deleted with it; the closed signal clears the
        // highlight however the popover closes.
        m_popover = new HistoryPopover(m_chats, m_history);
        connect(m_popover, &Popover::closed, this, [this] { m_history->setHighlighted(false); });
    }
    if (m_popover->isOpen()) {
        m_popover->close();
        return;
    }
    // Rebuilt before each opening so the list shows the current sessions.
    m_popover->rebuild();
    m_popover->open(this, Popover::Side::BelowRightAligned);
    m_history->setHighlighted(true);
}

void AssistantHeader::sync()
{
    m_history->setLabel(QString::number(m_chats.state().sessions.size()));
    const QString name =
        modelDisplayName(m_settings.state().defaultModel, m_settings.state().customProviders);
    // setFullText runs only when the name changed, so the label is not re-elided needlessly.
    if (name != m_modelName) {
        m_modelName = name;
        m_model->setFullText(name);
    }
    if (m_popover && m_popover->isOpen())
        m_popover->rebuild();
}

void AssistantHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The border line sits at y = height - 1, i.e. 31.
    p.fillRect(QRect(0, height - 1, width(), 1), Theme::inkBorder);
}
