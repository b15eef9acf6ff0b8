/*
 * Builds the card that adds a custom model service or edits an existing one, depending on whether
 * the given id names an entry in the store's customProviders. The constructor looks that entry up
 * once. The result decides the title, the hint under the address, whether a key field exists and
 * what the fields hold at first. Nothing reaches AiSettingsStore until save, which sends the
 * fields to addCustomProvider or updateCustomProvider. A failure shows its message under the
 * fields and keeps the card open; success emits saved with the service's id.
 */
#include "ui/settings/customproviderform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "assistant/aisettingsstore.h"
#include "assistant/customproviders.h"
#include "ui/settings/settingscontrols.h"
#include "ui/shared/card.h"
#include "ui/shared/label.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

namespace {

constexpr int cardPadding = 16;

// Linear search of the custom services by id. The result points into the list held by `s` and is
// used only inside the constructor.
const Provider* findCustom(const AiSettings& s, const QString& id)
{
    for (const Provider& p : s.customProviders)
        if (p.id == id)
            return &p;
    return nullptr;
}

} // namespace

CustomProviderForm::CustomProviderForm(AiSettingsStore& aiSettings, const QString& providerId,
                                       QWidget* parent)
    : QWidget(parent), m_aiSettings(aiSettings), m_providerId(providerId)
{
    setObjectName(QStringLiteral("customProviderForm"));
    // A null result makes this an add form: the add title, the https hint, a key field, and tools
    // on by default.
    const Provider* existing = findCustom(aiSettings.state(), providerId);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    v->setSpacing(10);
    v->addWidget(makeLabel(existing ? QStringLiteral("编辑自定义服务 Edit Custom Provider")
                                    : QStringLiteral("添加自定义服务 Add Custom Provider"),
                           Theme::interfaceFont(Theme::textBase, 600), Theme::inkText, this));
    v->addWidget(makeLabel(QStringLiteral("任何兼容 OpenAI 接口的服务：公司网关、聚合平台，或本机运行的"
                                          " llama.cpp、Ollama、LM Studio。"),
                           Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Each call puts a caption in column 0 and the field in column 1. If a hint is given, a
    // wrapped hint goes on the next row under the field. `row` moves past both, so rows stack in
    // call order.
    const auto addRow = [&](const QString& label, QWidget* field, const QString& hint = {}) {
        grid->addWidget(makeLabel(label, Theme::interfaceFont(Theme::textCaption), Theme::inkDim, this), row,
                        0, Qt::AlignTop);
        grid->addWidget(field, row++, 1);
        if (!hint.isEmpty()) {
            auto* h = makeLabel(hint, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this);
            h->setWordWrap(true);
            grid->addWidget(h, row++, 1);
        }
    };
    m_name = new TextField(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(QStringLiteral("例如 公司网关 / 本地模型"));
    addRow(QStringLiteral("名称 Name"), m_name);
    m_baseUrl = new TextField(this);
    m_baseUrl->setObjectName(QStringLiteral("baseUrl"));
    m_baseUrl->setFont(Theme::monospaceFont(Theme::textCaption));
    m_baseUrl->setPlaceholderText(
        QStringLiteral("https://gateway.example.com/v1 或 http://127.0.0.1:8080/v1"));
    addRow(QStringLiteral("服务地址 Base URL"), m_baseUrl,
           existing
               ? QStringLiteral("对话发往 {地址}/chat/completions。更换协议、主机或端口后需重新填写 Key。")
               : QStringLiteral("对话发往 {地址}/chat/completions。本机以外的服务须用 https。"));
    // The key field exists only when adding. save reads it only on its add path, which runs when
    // the id is empty.
    if (!existing) {
        m_key = new TextField(this);
        m_key->setObjectName(QStringLiteral("key"));
        m_key->setEchoMode(QLineEdit::Password);
        m_key->setFont(Theme::monospaceFont(Theme::textCaption));
        m_key->setPlaceholderText(QStringLiteral("粘贴 API Key（本机服务可不填）"));
        addRow(QStringLiteral("API Key"), m_key, QStringLiteral("Key 仅存储于本地，只发送给此服务的地址"));
    }
    m_headers = new QPlainTextEdit(this);
    m_headers->setObjectName(QStringLiteral("headers"));
    m_headers->setFont(Theme::monospaceFont(Theme::textCaption));
    m_headers->setPlaceholderText(QStringLiteral("每行一个，例如 X-Title: Zentora"));
    // Tab moves focus onward instead of typing a tab character into the header text.
    m_headers->setTabChangesFocus(true);
    m_headers->setFixedHeight(56);
    addRow(QStringLiteral("额外请求头 Headers"), m_headers,
           QStringLiteral("选填；与 Key 一样只保存在系统凭据存储中"));
    // A new service starts with tools on; an existing one keeps its stored setting.
    m_tools = new SwitchControl(existing ? existing->acceptsTools : true, this);
    m_tools->setObjectName(QStringLiteral("tools"));
    auto* toolsLine = new QHBoxLayout;
    toolsLine->setSpacing(8);
    toolsLine->addWidget(m_tools);
    toolsLine->addWidget(
        makeLabel(QStringLiteral("服务支持工具调用（tools）：关闭后助手只以文字回答，不读写文件"),
                  Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this));
    toolsLine->addStretch(1);
    // The tools row is placed by hand because its field is a layout, not a widget, and addRow only
    // places widgets.
    grid->addWidget(makeLabel(QStringLiteral("工具 Tools"), Theme::interfaceFont(Theme::textCaption),
                              Theme::inkDim, this),
                    row, 0);
    grid->addLayout(toolsLine, row++, 1);
    // Column 1 takes all the extra width, so the captions keep their natural size.
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);

    m_error = makeLabel({}, Theme::interfaceFont(Theme::textSm), Theme::stateFailed, this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    // Hidden until a save fails; errorText reports the text only while this label is visible.
    m_error->hide();
    v->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消 Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setProperty("variant", QStringLiteral("ghost"));
    m_save = new QPushButton(QStringLiteral("保存 Save"), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setProperty("variant", QStringLiteral("primary"));
    for (QPushButton* b : {m_cancel, m_save}) {
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);

    // Fields are filled once they all exist. The stored headers are turned back into text by
    // extraHeadersText, and value() gives a default entry when the id has no headers.
    if (existing) {
        m_name->setText(existing->name);
        m_baseUrl->setText(existing->baseUrl);
        m_headers->setPlainText(extraHeadersText(aiSettings.state().providerHeaders.value(providerId)));
    }
    // The tools flag lives in the switch itself, so each click flips it here, and save reads it
    // through isOn.
    connect(m_tools, &QAbstractButton::clicked, this, [this] { m_tools->setOn(!m_tools->isOn()); });
    connect(m_save, &QPushButton::clicked, this, &CustomProviderForm::save);
    connect(m_cancel, &QPushButton::clicked, this, &CustomProviderForm::cancelled);
    // Pressing Return in the address field saves, just as the button does.
    connect(m_baseUrl, &QLineEdit::returnPressed, this, &CustomProviderForm::save);
}

QString CustomProviderForm::errorText() const
{
    // isVisibleTo checks the label against this form only, so the text is reported even while the
    // form itself is not shown.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void CustomProviderForm::save()
{
    CustomProviderInput input;
    input.name = m_name->text();
    input.baseUrl = m_baseUrl->text();
    input.headers = m_headers->toPlainText();
    input.acceptsTools = m_tools->isOn();
    // An empty id means adding; otherwise the stored service with this id is updated.
    QString id = m_providerId;
    QString error;
    if (id.isEmpty()) {
        // On success the new service's id replaces the empty one, so saved carries it.
        const auto added = m_aiSettings.addCustomProvider(input, m_key->text());
        if (added)
            id = added.value();
        else
            error = added.error();
    } else if (const Status updated = m_aiSettings.updateCustomProvider(id, input); !updated) {
        error = updated.error();
    }
    // Any error returns here before saved is emitted, so the card stays open with the message
    // shown.
    if (!error.isEmpty()) {
        m_error->setText(error);
        m_error->show();
        return;
    }
    Q_EMIT saved(id);
}

void CustomProviderForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is the accent at half opacity, where the about card uses inkBorder.
    paintCard(p, QRectF(rect()), Theme::inkPanel, Theme::alpha(Theme::accent, 0.5));
}
