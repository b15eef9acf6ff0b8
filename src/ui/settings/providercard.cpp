/*
 * Shows one model service as a card and turns the user's actions on it into AiSettingsStore calls;
 * the card never changes its own state directly but redraws it in refresh(), which the owning page
 * calls after each store change. The header shows the service's names, address and a status pill.
 * A key row, or a button that opens it, holds the API key. One ModelRow per model has a check box,
 * a default button and, for added services, a remove link. Cards of added services, known by their
 * id, also have edit and remove buttons and tools to add a typed model id or fetch the list from
 * the service through AgentService. setProvider() rebuilds the model rows only when the model list
 * changes.
 */
#include "ui/settings/providercard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "assistant/agentservice.h"
#include "assistant/aisettingsstore.h"
#include "assistant/customproviders.h"
#include "assistant/modelref.h"
#include "ui/settings/settingscontrols.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/textfield.h"
#include "ui/shared/theme.h"

namespace {

// Sizes in pixels: the header badge, the model check box, the card's inner margin and the status
// pill's dot.
constexpr int badgeSize = 28;
constexpr int checkSize = 16;
constexpr int cardPadding = 16;
constexpr int dotSize = 6;

// The small outlined buttons of a card of the author's own service.
QPushButton* ghostButton(const QString& text, const QString& name, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setProperty("variant", QStringLiteral("ghost"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A model counts as on only while its reference is in the store's enabled list.
bool modelOn(const AiSettings& s, const QString& ref)
{
    return s.enabledModels.contains(ref);
}

} // namespace

// The masked key field with its show/hide button inside the right end.
class ProviderCard::KeyField : public TextField
{
public:
    // The toggle is a child of the field itself, so it moves with the field; resizeEvent places
    // it.
    explicit KeyField(QWidget* parent) : TextField(parent)
    {
        setObjectName(QStringLiteral("keyField"));
        setEchoMode(QLineEdit::Password);
        setFont(Theme::monospaceFont(Theme::textCaption));
        m_toggle =
            new TextButton(QStringLiteral("显示"), Theme::inkFaint, Theme::inkText, Theme::textSm, this);
        m_toggle->setObjectName(QStringLiteral("keyToggle"));
        m_toggle->setCursor(Qt::PointingHandCursor);
        // With no focus policy, clicking the toggle leaves the focus and cursor in the key text.
        m_toggle->setFocusPolicy(Qt::NoFocus);
        // The right text margin is the toggle's width plus 4 px, so typed text stops before it
        // instead of running under it.
        setTextMargins(0, 0, m_toggle->sizeHint().width() + 4, 0);
        connect(m_toggle, &QAbstractButton::clicked, this, [this] {
            // Reads the current mode before flipping it; the button then names the action the next
            // click will do.
            const bool shown = echoMode() == QLineEdit::Normal;
            setEchoMode(shown ? QLineEdit::Password : QLineEdit::Normal);
            m_toggle->setText(shown ? QStringLiteral("显示") : QStringLiteral("隐藏"));
        });
    }
    TextButton* toggle() const { return m_toggle; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        TextField::resizeEvent(event);
        const QSize hint = m_toggle->sizeHint();
        // Right-aligned inside the field's ring width with a 6 px gap and centred vertically, e.g.
        // a 300×32 field with a 30×16 hint puts the toggle at x = 264 − ringWidth, y = 8.
        m_toggle->setGeometry(width() - ringWidth - hint.width() - 6, (height() - hint.height()) / 2,
                              hint.width(), hint.height());
    }

private:
    TextButton* m_toggle;
};

// "已配置 k/m" in the done colour, or "未配置": a dot and the text in a pill.
class ProviderCard::Pill : public QWidget
{
public:
    explicit Pill(QWidget* parent) : QWidget(parent) { setFont(Theme::interfaceFont(Theme::textSm)); }
    // updateGeometry is needed because the size hint depends on the text; update repaints the new
    // text and colours.
    void set(const QString& text, bool configured)
    {
        m_text = text;
        m_configured = configured;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Left padding 8 + dot 6 + gap 6 + text + right padding 8, and the font height plus 6,
        // e.g. 50 px of text gives a 78 px wide pill.
        return {8 + dotSize + 6 + fm.horizontalAdvance(m_text) + 8, fm.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_configured ? Theme::stateDone : Theme::inkFaint;
        // Shrinking by half a pixel puts the 1 px outline on pixel centres so it is drawn crisp.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_configured) {
            p.setPen(Theme::alpha(Theme::stateDone, 0.4));
            p.setBrush(Theme::alpha(Theme::stateDone, 0.1));
        } else {
            p.setPen(Theme::inkBorder);
            p.setBrush(Theme::inkRaised);
        }
        // A radius of half the height makes fully round ends.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(m_configured ? Theme::stateDone : Theme::inkActive);
        p.drawEllipse(QRectF(8, (height() - dotSize) / 2.0, dotSize, dotSize));
        p.setPen(colour);
        p.setFont(font());
        // The text starts at x = 20, right after the dot, matching the padding counted in
        // sizeHint().
        p.drawText(QRect(8 + dotSize + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    bool m_configured = false;
};

// The dashed " 配置 API Key" button that opens the key field.
class ProviderCard::ConfigureButton : public HoverButton
{
public:
    explicit ConfigureButton(QWidget* parent) : HoverButton(parent)
    {
        setObjectName(QStringLiteral("configureKey"));
        setText(QStringLiteral(" 配置 API Key"));
        setFont(Theme::interfaceFont(Theme::textCaption));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
        refresh();
    }

protected:
    QColor stateColour() const override { return underMouse() ? Theme::accent : Theme::inkDim; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The dashed border turns to a half-strength accent under the pointer; the dash pattern is
        // 4 units on, 3 off.
        QPen pen(underMouse() ? Theme::alpha(Theme::accent, 0.5) : Theme::inkBorder, 1, Qt::DashLine);
        pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::radiusControl,
                          Theme::radiusControl);
        const QFontMetrics fm(font());
        const int glyph = 12;
        const int total = glyph + fm.horizontalAdvance(text());
        // Centres icon and text as one group, e.g. width 200 and 100 px of text give total 112 and
        // x = 44: icon at 44 to 56, text from 56.
        const int x = (width() - total) / 2;
        Icons::paint(p, QRectF(x, (height() - glyph) / 2.0, glyph, glyph), QStringLiteral("pencil"),
                     colour());
        p.setPen(colour());
        p.setFont(font());
        p.drawText(QRect(x + glyph, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The 16 px check box of a model row: accent fill and a check mark when ticked.
class ProviderCard::CheckBox : public QAbstractButton
{
public:
    explicit CheckBox(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFixedSize(checkSize, checkSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A disabled box, shown while the service is not configured, is drawn at 40% opacity.
        if (!isEnabled())
            p.setOpacity(0.4);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(isChecked() ? Theme::accent : Theme::inkDim);
        p.setBrush(isChecked() ? Theme::accent : QColor(Qt::transparent));
        p.drawRoundedRect(r, Theme::radiusControl, Theme::radiusControl);
        // The check icon is inset 2 px on each side, so it takes 12×12 of the 16 px box.
        if (isChecked())
            Icons::paint(p, QRectF(2, 2, checkSize - 4, checkSize - 4), QStringLiteral("check"),
                         Theme::white);
    }
};

// One model: check box, name and id, and the default button while enabled.
class ProviderCard::ModelRow : public QWidget
{
public:
    ModelRow(const QString& ref, const ProviderModel& model, bool droppable, QWidget* parent)
        : QWidget(parent), m_ref(ref)
    {
        // Named by its model reference, so the row can be found by it.
        setObjectName(ref);
        setMouseTracking(true);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(8, 6, 8, 6);
        h->setSpacing(10);
        m_check = new CheckBox(this);
        m_check->setObjectName(QStringLiteral("check"));
        h->addWidget(m_check);
        m_name = makeLabel(model.name, Theme::interfaceFont(Theme::textCaption), Theme::inkDim, this);
        h->addWidget(m_name);
        // A model named by its id alone shows it once.
        if (model.name != model.id)
            h->addWidget(makeLabel(model.id, Theme::monospaceFont(Theme::textXs), Theme::inkFaint, this));
        h->addStretch(1);
        m_default = new QPushButton(this);
        m_default->setObjectName(QStringLiteral("default"));
        m_default->setToolTip(QStringLiteral("设为默认 Set as Default"));
        m_default->setFont(Theme::interfaceFont(Theme::textSm));
        m_default->setCursor(Qt::PointingHandCursor);
        m_default->setFixedHeight(20);
        // Keeps its place while hidden, so the row does not jump under the pointer.
        QSizePolicy keep = m_default->sizePolicy();
        // Kept in the layout while hidden, so showing it on hover does not move the name or the
        // remove link.
        keep.setRetainSizeWhenHidden(true);
        m_default->setSizePolicy(keep);
        h->addWidget(m_default);
        // Only rows of added services get the remove link; catalogue rows have none.
        if (droppable) {
            m_drop = new TextButton(QStringLiteral("移除"), Theme::inkFaint, Theme::stateFailed,
                                    Theme::textSm, this);
            m_drop->setObjectName(QStringLiteral("drop"));
            m_drop->setToolTip(QStringLiteral("从列表移除 Remove from the list"));
            m_drop->setCursor(Qt::PointingHandCursor);
            h->addWidget(m_drop);
        }
    }
    CheckBox* check() const { return m_check; }
    TextButton* dropButton() const { return m_drop; }
    QPushButton* defaultButton() const { return m_default; }

    // The check box follows the store, while usable (the service is configured) decides whether it
    // can be clicked; the name turns to the text colour while enabled.
    void set(bool enabled, bool isDefault, bool usable)
    {
        m_enabled = enabled;
        m_isDefault = isDefault;
        m_check->setChecked(enabled);
        m_check->setEnabled(usable);
        m_check->setToolTip(usable ? QStringLiteral("启用/停用 Toggle") : QStringLiteral("请先配置 API Key"));
        Theme::setTextColor(m_name, enabled ? Theme::inkText : Theme::inkDim);
        m_default->setText(isDefault ? QStringLiteral("默认") : QStringLiteral("设为默认"));
        const QString variant = isDefault ? QStringLiteral("primary") : QStringLiteral("ghost");
        // The variant is written only when it changes, avoiding needless style updates.
        if (m_default->property("variant").toString() != variant) {
            m_default->setProperty("variant", variant);
            m_default->update(); // the style reads the variant when it paints
        }
        showDefault();
        update();
    }

protected:
    // Entering and leaving the row re-evaluate the default button, so a non-default enabled model
    // shows it only while the pointer is over the row.
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        showDefault();
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        showDefault();
    }
    void paintEvent(QPaintEvent*) override
    {
        // Only enabled rows get the soft accent background; disabled ones paint nothing of their
        // own.
        if (!m_enabled)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accentSoft);
        p.drawRoundedRect(QRectF(rect()), Theme::radiusControl, Theme::radiusControl);
    }

private:
    // Visible for enabled models only: always for the default one, on hover for the rest.
    void showDefault() { m_default->setVisible(m_enabled && (m_isDefault || underMouse())); }

    QString m_ref;
    CheckBox* m_check;
    QLabel* m_name;
    QPushButton* m_default;
    TextButton* m_drop = nullptr;
    bool m_enabled = false;
    bool m_isDefault = false;
};

ProviderCard::ProviderCard(const Provider& provider, AiSettingsStore& aiSettings, AgentService* agent,
                           QWidget* parent)
    : QWidget(parent), m_provider(provider), m_aiSettings(aiSettings), m_agent(agent)
{
    // Named from the provider id, so each card can be found by its service.
    setObjectName(QStringLiteral("provider-") + provider.id);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    v->setSpacing(10);

    // Header: badge, names and address, pill.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // Shows the first character of the name; paintEvent draws the badge's square behind it,
    // finding it by its object name.
    auto* badge = new QLabel(provider.name.left(1), this);
    badge->setFixedSize(badgeSize, badgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(Theme::interfaceFont(Theme::textBase, 700));
    Theme::setTextColor(badge, Theme::accent);
    badge->setObjectName(QStringLiteral("badge"));
    header->addWidget(badge, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = makeLabel(provider.name, Theme::interfaceFont(Theme::textBase, 600), Theme::inkText, this);
    m_name->setObjectName(QStringLiteral("name"));
    nameLine->addWidget(m_name);
    m_nameEn = makeLabel(provider.nameEn, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this);
    nameLine->addWidget(m_nameEn);
    nameLine->addStretch(1);
    names->addLayout(nameLine);
    m_baseUrl = makeLabel(provider.baseUrl, Theme::monospaceFont(Theme::textXs), Theme::inkFaint, this);
    m_baseUrl->setObjectName(QStringLiteral("baseUrl"));
    names->addWidget(m_baseUrl);
    header->addLayout(names, 1);
    m_pill = new Pill(this);
    header->addWidget(m_pill, 0, Qt::AlignTop);
    // The edit and remove buttons exist only for added services; buildCustomTools connects them.
    if (isCustom()) {
        m_edit = ghostButton(QStringLiteral("编辑"), QStringLiteral("editProvider"),
                             QStringLiteral("编辑服务 Edit"), this);
        m_remove = ghostButton(QStringLiteral("删除"), QStringLiteral("removeProvider"),
                               QStringLiteral("删除服务 Remove"), this);
        for (QPushButton* b : {m_edit, m_remove}) {
            b->setFixedHeight(22);
            header->addWidget(b, 0, Qt::AlignTop);
        }
    }
    v->addLayout(header);

    // The key row, or the button that opens it.
    m_keyRow = new QWidget(this);
    auto* keyLine = new QHBoxLayout(m_keyRow);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->setSpacing(6);
    m_keyField = new KeyField(m_keyRow);
    m_keyField->setPlaceholderText(isCustom() ? QStringLiteral("粘贴 API Key")
                                              : QStringLiteral("粘贴 %1 API Key").arg(provider.nameEn));
    keyLine->addWidget(m_keyField, 1);
    m_clear = new QPushButton(QStringLiteral("清除"), m_keyRow);
    m_clear->setObjectName(QStringLiteral("clearKey"));
    m_clear->setProperty("variant", QStringLiteral("ghost"));
    m_clear->setCursor(Qt::PointingHandCursor);
    keyLine->addWidget(m_clear);
    v->addWidget(m_keyRow);
    m_configure = new ConfigureButton(this);
    v->addWidget(m_configure);

    auto* stored = new QHBoxLayout;
    stored->setSpacing(0);
    // Added services get a note that refresh() fills according to whether a key is optional;
    // catalogue services show where to get a key instead.
    if (isCustom()) {
        m_keyNote = makeLabel({}, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this);
        m_keyNote->setObjectName(QStringLiteral("keyNote"));
        stored->addWidget(m_keyNote);
    } else {
        stored->addWidget(makeLabel(QStringLiteral("Key 仅存储于本地，不会上传 · 获取地址："),
                                    Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this));
        auto* keyUrl = makeLabel(provider.keyUrl, Theme::monospaceFont(Theme::textSm), Theme::inkDim, this);
        keyUrl->setObjectName(QStringLiteral("keyUrl"));
        stored->addWidget(keyUrl);
    }
    stored->addStretch(1);
    v->addLayout(stored);

    // The models.
    v->addWidget(makeLabel(QStringLiteral("启用模型 MODELS — 勾选后可在 AI 面板中切换"),
                           Theme::interfaceFont(Theme::textSm, 600, Theme::spacingWide), Theme::inkFaint,
                           this));
    m_models = new QVBoxLayout;
    m_models->setSpacing(2);
    buildModelRows();
    v->addLayout(m_models);
    // Must follow buildModelRows so the typing and fetch tools sit below the rows.
    if (isCustom())
        buildCustomTools(v);

    // Every keystroke goes to the store, and from there only to the credential store.
    connect(m_keyField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_aiSettings.setProviderKey(m_provider.id, text); });
    // Clearing stores an empty key; the following refresh hides the clear button and, unless the
    // row was opened, the key row.
    connect(m_clear, &QPushButton::clicked, this,
            [this] { m_aiSettings.setProviderKey(m_provider.id, QString()); });
    // m_opened keeps the key row open from here on, even while no key is stored.
    connect(m_configure, &QAbstractButton::clicked, this, [this] {
        m_opened = true;
        refresh();
        m_keyField->setFocus();
    });
    refresh();
}

ProviderCard::~ProviderCard()
{
    // Cancels a fetch still running so its result is not applied to this card once it is gone.
    if (m_fetching)
        m_fetching->cancel();
}

bool ProviderCard::isCustom() const
{
    return isCustomProviderId(m_provider.id);
}

void ProviderCard::buildModelRows()
{
    // Old rows are deleted before new ones are built, so the rows always match m_provider.models
    // in number and order.
    for (ModelRow* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (const ProviderModel& model : m_provider.models) {
        const QString ref = makeModelRef(m_provider.id, model.id);
        auto* row = new ModelRow(ref, model, isCustom(), this);
        m_models->addWidget(row);
        // Rows are keyed by model id, which the accessors and refresh() use to find them.
        m_rows.insert(model.id, row);
        connect(row->check(), &QAbstractButton::clicked, this,
                [this, ref] { m_aiSettings.toggleModel(ref, !modelOn(m_aiSettings.state(), ref)); });
        connect(row->defaultButton(), &QPushButton::clicked, this,
                [this, ref] { m_aiSettings.setDefaultModel(ref); });
        if (TextButton* drop = row->dropButton()) {
            const QString id = model.id;
            // Removing a model sends the store the whole list without that id, keeping the order
            // of the rest.
            connect(drop, &QAbstractButton::clicked, this, [this, id] {
                QStringList ids;
                for (const ProviderModel& m : std::as_const(m_provider.models))
                    if (m.id != id)
                        ids.append(m.id);
                m_aiSettings.setCustomModels(m_provider.id, ids);
            });
        }
    }
}

// The row to type a model id and the fetch button, with the fetch's outcome.
void ProviderCard::buildCustomTools(QVBoxLayout* v)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    m_modelId = new TextField(this);
    m_modelId->setObjectName(QStringLiteral("modelId"));
    m_modelId->setFont(Theme::monospaceFont(Theme::textCaption));
    m_modelId->setPlaceholderText(QStringLiteral("输入模型 ID 后回车 Type a model id"));
    line->addWidget(m_modelId, 1);
    m_addModel = ghostButton(QStringLiteral("添加 Add"), QStringLiteral("addModel"),
                             QStringLiteral("把输入的模型 ID 加入列表 Add the typed id"), this);
    m_fetch = ghostButton(QStringLiteral("获取模型 Fetch Models"), QStringLiteral("fetchModels"),
                          QStringLiteral("向服务查询可用模型 GET /models"), this);
    line->addWidget(m_addModel);
    line->addWidget(m_fetch);
    v->addLayout(line);
    m_fetchStatus = makeLabel({}, Theme::interfaceFont(Theme::textSm), Theme::inkFaint, this);
    m_fetchStatus->setObjectName(QStringLiteral("fetchStatus"));
    m_fetchStatus->setWordWrap(true);
    m_fetchStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fetchStatus->hide();
    v->addWidget(m_fetchStatus);

    connect(m_modelId, &QLineEdit::returnPressed, this, &ProviderCard::addTypedModel);
    connect(m_addModel, &QPushButton::clicked, this, &ProviderCard::addTypedModel);
    connect(m_fetch, &QPushButton::clicked, this, [this] { fetchModels(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(m_provider.id); });
    connect(m_remove, &QPushButton::clicked, this, &ProviderCard::confirmRemove);
}

void ProviderCard::addTypedModel()
{
    // Surrounding spaces are dropped and an empty id is ignored.
    const QString id = m_modelId->text().trimmed();
    if (id.isEmpty())
        return;
    QStringList ids;
    for (const ProviderModel& m : std::as_const(m_provider.models))
        ids.append(m.id);
    // An id already in the list is not added again, though the field is still cleared; a new one
    // goes to the end.
    if (!ids.contains(id))
        m_aiSettings.setCustomModels(m_provider.id, ids << id);
    m_modelId->clear();
}

// The first press asks again in the button itself; the second removes.
void ProviderCard::confirmRemove()
{
    // The first press arms the button and restyles it as a danger button; once armed, the next
    // press removes the service through the store.
    if (!m_removeArmed) {
        m_removeArmed = true;
        m_remove->setText(QStringLiteral("确认删除？"));
        m_remove->setProperty("variant", QStringLiteral("danger"));
        m_remove->update();
        return;
    }
    m_aiSettings.removeCustomProvider(m_provider.id);
}

QCoro::Task<> ProviderCard::fetchModels()
{
    // Catalogue cards have no AgentService, and a second press while a fetch runs does nothing.
    if (!m_agent || m_fetching)
        co_return;
    QPointer<ProviderCard> self(this);
    auto token = std::make_shared<CancelToken>();
    // The token is kept in m_fetching so the destructor can cancel the fetch and a second fetch is
    // refused until this one ends.
    m_fetching = token;
    m_fetch->setEnabled(false);
    m_fetch->setText(QStringLiteral("获取中…"));
    // Uses the service's stored extra headers and its key trimmed of spaces.
    const HttpHeaders headers = toHttpHeaders(m_aiSettings.state().providerHeaders.value(m_provider.id));
    const QString key = m_aiSettings.state().providerKeys.value(m_provider.id).trimmed();
    const auto listed = co_await m_agent->listModels(m_provider.baseUrl, key, headers, token);
    // After the wait the card may have been destroyed or the fetch cancelled; then nothing on the
    // card is touched.
    if (!self || token->isCancelled())
        co_return;
    m_fetching.reset();
    m_fetch->setEnabled(true);
    m_fetch->setText(QStringLiteral("获取模型 Fetch Models"));
    m_fetchStatus->show();
    // On failure the error from listModels is shown in the failure colour and the model list is
    // left as it was.
    if (!listed) {
        Theme::setTextColor(m_fetchStatus, Theme::stateFailed);
        m_fetchStatus->setText(QStringLiteral("获取失败：") + listed.error());
        co_return;
    }
    // Found ids join the list after the ones already there; nothing is enabled by itself.
    QStringList ids;
    for (const ProviderModel& m : std::as_const(m_provider.models))
        ids.append(m.id);
    // Keeps the existing order and appends each new id once, e.g. existing [a, b] and listed [b,
    // c] give [a, b, c].
    for (const QString& id : listed.value())
        if (!ids.contains(id))
            ids.append(id);
    Theme::setTextColor(m_fetchStatus, Theme::inkFaint);
    // The count is the number of ids the service listed, not the number newly added; both %1
    // markers get the same value.
    m_fetchStatus->setText(
        QStringLiteral("服务提供 %1 个模型，勾选即可启用 %1 models found").arg(listed.value().size()));
    m_aiSettings.setCustomModels(m_provider.id, ids);
}

void ProviderCard::setProvider(const Provider& provider)
{
    // An unchanged provider changes nothing, so rows and their hover state stay.
    if (provider == m_provider)
        return;
    const bool modelsChanged = provider.models != m_provider.models;
    m_provider = provider;
    m_name->setText(provider.name);
    m_nameEn->setText(provider.nameEn);
    m_baseUrl->setText(provider.baseUrl);
    // Rows are rebuilt only when the model list changed; a new name or address only updates the
    // header labels.
    if (modelsChanged)
        buildModelRows();
    refresh();
}

QAbstractButton* ProviderCard::dropModelButton(const QString& modelId) const
{
    const ModelRow* row = m_rows.value(modelId);
    return row ? row->dropButton() : nullptr;
}

QString ProviderCard::fetchStatus() const
{
    // Empty for catalogue cards, which have no status label, and while the status has not been
    // shown yet.
    return m_fetchStatus && m_fetchStatus->isVisibleTo(this) ? m_fetchStatus->text() : QString();
}

QLineEdit* ProviderCard::keyField() const
{
    return m_keyField;
}

QAbstractButton* ProviderCard::configureButton() const
{
    return m_configure;
}

QAbstractButton* ProviderCard::keyToggle() const
{
    return m_keyField->toggle();
}

QAbstractButton* ProviderCard::checkBox(const QString& modelId) const
{
    const ModelRow* row = m_rows.value(modelId);
    return row ? row->check() : nullptr;
}

QAbstractButton* ProviderCard::defaultButton(const QString& modelId) const
{
    const ModelRow* row = m_rows.value(modelId);
    return row ? row->defaultButton() : nullptr;
}

QString ProviderCard::pillText() const
{
    return m_pill->text();
}

bool ProviderCard::hasKey() const
{
    // A key made only of spaces counts as no key.
    return !m_aiSettings.state().providerKeys.value(m_provider.id).trimmed().isEmpty();
}

// With a key, or on this computer, where a service needs none.
bool ProviderCard::configured() const
{
    return hasKey() || keyOptional(m_provider);
}

void ProviderCard::refresh()
{
    const AiSettings& s = m_aiSettings.state();
    const QString key = s.providerKeys.value(m_provider.id);
    const bool present = hasKey();
    const bool usable = configured();

    int enabled = 0;
    for (const ProviderModel& model : m_provider.models) {
        const QString ref = makeModelRef(m_provider.id, model.id);
        const bool on = modelOn(s, ref);
        enabled += on ? 1 : 0;
        // Each row is looked up by model id; buildModelRows created one for every model of
        // m_provider.
        m_rows.value(model.id)->set(on, s.defaultModel == ref, usable);
    }
    // A configured service shows enabled over total, e.g. "已配置 2/5" with two of five models
    // enabled.
    if (usable)
        m_pill->set(QStringLiteral("已配置 %1/%2").arg(enabled).arg(m_provider.models.size()), true);
    else
        m_pill->set(QStringLiteral("未配置"), false);

    if (m_keyNote)
        m_keyNote->setText(keyOptional(m_provider)
                               ? QStringLiteral("Key 仅存储于本地，只发送给此服务的地址 · 本机服务可不填")
                               : QStringLiteral("Key 仅存储于本地，只发送给此服务的地址"));
    // The key row shows once a key is stored or the configure button was pressed; the configure
    // button shows only otherwise, and the clear button only with a stored key.
    m_keyRow->setVisible(present || m_opened);
    m_configure->setVisible(!(present || m_opened));
    m_clear->setVisible(present);
    // The field is set only when it differs from the store, so while the user types, the text that
    // was just stored is not written back and the cursor stays put.
    if (m_keyField->text() != key)
        m_keyField->setText(key);
}

void ProviderCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card background is painted first, then the badge's rounded square is painted in the
    // badge label's geometry with the menu radius, under the label's character.
    paintCard(p, QRectF(rect()), Theme::inkPanel, Theme::inkBorder);
    // The provider badge: a 28 px rounded square behind its first character.
    if (const QWidget* badge = findChild<QWidget*>(QStringLiteral("badge"))) {
        paintCard(p, QRectF(badge->geometry()), Theme::accentSoft, Theme::alpha(Theme::accent, 0.4),
                  Theme::radiusMenu);
    }
}
