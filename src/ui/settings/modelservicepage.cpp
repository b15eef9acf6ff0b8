/*
 * Builds the model-service settings page and keeps it in step with AiSettingsStore: every store
 * change runs refresh(), which rewrites the summary, re-reads the slider, refreshes every provider
 * card and reconciles the custom-service cards with the stored list. Catalogue cards are built
 * once in the constructor; custom cards are created, reused, reordered or dropped by
 * syncCustomCards() so they always sit between the last catalogue card and the add button. At most
 * one CustomProviderForm exists at a time: openForm() closes any open form, then puts the new one
 * in the layout in place of the card being edited or of the add button. closeForm() brings back
 * whatever was hidden.
 */
#include "ui/settings/modelservicepage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "assistant/aisettingsstore.h"
#include "assistant/modelref.h"
#include "assistant/providers.h"
#include "ui/settings/customproviderform.h"
#include "ui/settings/providercard.h"
#include "ui/shared/card.h"
#include "ui/shared/icons.h"
#include "ui/shared/label.h"
#include "ui/shared/theme.h"

namespace {

// Caps the width of the temperature group, so the summary texts take the rest of the summary card.
constexpr int temperatureWidth = 240;
constexpr int temperatureSteps = 20; // 0 to 1 in steps of 0.05

// A card behind its children, in the panel colour or a state colour.
class CardBox : public QWidget
{
public:
    CardBox(const QColor& fill, const QColor& border, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_border(border)
    {
    }

protected:
    // Repaints the whole card from the two colours kept at construction; children are drawn on top
    // by Qt afterwards.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCard(p, QRectF(rect()), Theme::live(m_fill), Theme::live(m_border));
    }

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace

ModelServicePage::ModelServicePage(AiSettingsStore& aiSettings, AgentService& agent, QWidget* parent)
    : QWidget(parent), m_aiSettings(aiSettings), m_agent(agent)
{
    // Kept in m_layout because syncCustomCards() and openForm() insert, move and look up widgets
    // by their index in this layout.
    auto* v = m_layout = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    // Said plainly when keys cannot be kept beyond this run.
    m_notice =
        new CardBox(Theme::alpha(Theme::stateRunning, 0.1), Theme::alpha(Theme::stateRunning, 0.4), this);
    m_notice->setObjectName(QStringLiteral("keysNotice"));
    auto* noticeLine = new QHBoxLayout(m_notice);
    noticeLine->setContentsMargins(14, 10, 14, 10);
    auto* noticeText =
        makeLabel(QStringLiteral("未找到系统凭据存储：API Key 只保留到本次关闭程序，下次启动需重新填写。"
                                 " No credential store found: keys last for this run only."),
                  Theme::interfaceFont(Theme::textCaption), Theme::stateRunning, m_notice);
    noticeText->setWordWrap(true);
    noticeLine->addWidget(noticeText);
    v->addWidget(m_notice);

    // Summary: default model and enabled count; temperature on the right.
    auto* summary = new CardBox(Theme::inkPanel, Theme::inkBorder, this);
    auto* summaryLine = new QHBoxLayout(summary);
    summaryLine->setContentsMargins(16, 14, 16, 14);
    summaryLine->setSpacing(16);
    auto* sparkle = new QLabel(summary);
    sparkle->setFixedSize(18, 18);
    sparkle->setPixmap(Icons::pixmap(QStringLiteral("sparkle"), 18, Theme::accent));
    summaryLine->addWidget(sparkle, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* defaultLine = new QHBoxLayout;
    defaultLine->setSpacing(0);
    defaultLine->addWidget(makeLabel(QStringLiteral("当前默认："), Theme::interfaceFont(Theme::textLabel),
                                     Theme::inkText, summary));
    // Starts empty; refresh() fills it with the display name of the default model.
    m_default = makeLabel({}, Theme::interfaceFont(Theme::textLabel, 600), Theme::accent, summary);
    m_default->setObjectName(QStringLiteral("defaultModel"));
    defaultLine->addWidget(m_default);
    defaultLine->addStretch(1);
    texts->addLayout(defaultLine);
    m_enabled = makeLabel({}, Theme::interfaceFont(Theme::textCaption), Theme::inkFaint, summary);
    texts->addWidget(m_enabled);
    summaryLine->addLayout(texts, 1);

    auto* temperature = new QWidget(summary);
    temperature->setMaximumWidth(temperatureWidth);
    auto* tLine = new QHBoxLayout(temperature);
    tLine->setContentsMargins(0, 0, 0, 0);
    tLine->setSpacing(8);
    tLine->addWidget(makeLabel(QStringLiteral("温度"), Theme::interfaceFont(Theme::textCaption),
                               Theme::inkDim, temperature));
    m_slider = new QSlider(Qt::Horizontal, temperature);
    m_slider->setObjectName(QStringLiteral("temperature"));
    // Integer steps 0 to 20 stand for temperatures 0.00 to 1.00; page step 1 makes a page move a
    // single 0.05 step.
    m_slider->setRange(0, temperatureSteps);
    m_slider->setPageStep(1);
    QPalette accented = m_slider->palette();
    accented.setColor(QPalette::Highlight, Theme::accent);
    m_slider->setPalette(accented);
    tLine->addWidget(m_slider, 1);
    m_temperature = makeLabel({}, Theme::monospaceFont(Theme::textCaption), Theme::inkText, temperature);
    // Reserves the width of a sample reading as the label's minimum, so the slider keeps its
    // length when the text changes, e.g. from "0.35 严谨" to "0.85 发散".
    m_temperature->setMinimumWidth(
        QFontMetrics(m_temperature->font()).horizontalAdvance(QStringLiteral("0.00 发散")));
    tLine->addWidget(m_temperature);
    summaryLine->addWidget(temperature, 0, Qt::AlignVCenter);
    v->addWidget(summary);

    // Catalogue cards get no AgentService and no edit connection, so fetchModels() returns at once
    // for them and they never ask for the form.
    for (const Provider& provider : providerCatalogue()) {
        auto* card = new ProviderCard(provider, aiSettings, nullptr, this);
        m_cards.append(card);
        v->addWidget(card);
    }
    m_addCustom = new QPushButton(QStringLiteral("＋ 添加自定义服务 Add Custom Provider"), this);
    m_addCustom->setObjectName(QStringLiteral("addCustomProvider"));
    m_addCustom->setToolTip(QStringLiteral("添加兼容 OpenAI 接口的服务或本机模型服务"));
    m_addCustom->setProperty("variant", QStringLiteral("ghost"));
    m_addCustom->setCursor(Qt::PointingHandCursor);
    m_addCustom->setFixedHeight(36);
    v->addWidget(m_addCustom);
    // An empty id opens the form to add a new service, in place of this button.
    connect(m_addCustom, &QPushButton::clicked, this, [this] { openForm(QString()); });

    // Maps the step to a temperature, e.g. step 13 gives 13 / 20 = 0.65. The store is written only
    // when the value differs, so a slider position that already matches the store sends no change.
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        AiSettingsChange change;
        change.temperature = double(step) / temperatureSteps;
        if (change.temperature != m_aiSettings.state().temperature)
            m_aiSettings.set(change);
    });
    // Connected before the first refresh(), so the page shows the store's state now and after
    // every later change.
    connect(&m_aiSettings, &AiSettingsStore::changed, this, &ModelServicePage::refresh);
    refresh();
}

// Looks through catalogue cards first, then custom cards, and returns the first whose id matches,
// or nullptr when none does.
ProviderCard* ModelServicePage::card(const QString& providerId) const
{
    for (ProviderCard* card : m_cards + m_customCards)
        if (card->providerId() == providerId)
            return card;
    return nullptr;
}

// One card per service the author added, in the order added, before the add
// button; a card whose service is gone goes too.
void ModelServicePage::syncCustomCards()
{
    // The stored list decides which custom cards exist and their order; existing cards are matched
    // by provider id and reused, so their widgets and any running fetch survive a change to the
    // provider.
    const QList<Provider>& providers = m_aiSettings.state().customProviders;
    QList<ProviderCard*> cards;
    for (const Provider& provider : providers) {
        ProviderCard* card = nullptr;
        for (ProviderCard* c : std::as_const(m_customCards))
            if (c->providerId() == provider.id)
                card = c;
        if (card) {
            card->setProvider(provider);
        } else {
            // New cards get the AgentService, so they can fetch model lists, and their edit button
            // opens the form for their id.
            card = new ProviderCard(provider, m_aiSettings, &m_agent, this);
            connect(card, &ProviderCard::editRequested, this, &ModelServicePage::openForm);
        }
        cards.append(card);
    }
    for (ProviderCard* c : std::as_const(m_customCards))
        if (!cards.contains(c)) {
            // Closing the form first keeps it from staying open for a service that no longer
            // exists.
            if (m_form && m_form->providerId() == c->providerId())
                closeForm();
            // Deleted later because this can run from a signal the card itself sent (its remove
            // button); hiding makes it vanish from the page at once.
            c->deleteLater();
            c->hide();
        }
    m_customCards = cards;
    // Custom cards start right after the last catalogue card; e.g. with a summary, a notice and
    // three catalogue cards at indices 0 to 4, the first custom card goes to index 5.
    const int first = m_layout->indexOf(m_cards.last()) + 1;
    for (int i = 0; i < m_customCards.size(); ++i) {
        ProviderCard* c = m_customCards[i];
        // Only cards that are out of place are moved, so a sync with no change in order leaves the
        // layout untouched.
        if (m_layout->indexOf(c) != first + i) {
            m_layout->removeWidget(c);
            m_layout->insertWidget(first + i, c);
        }
        // A card being edited stays hidden behind the form that took its place; every other card
        // is shown, which also makes newly created cards visible.
        if (!(m_form && m_form->providerId() == c->providerId()))
            c->show();
    }
}

void ModelServicePage::openForm(const QString& providerId)
{
    // Closing first keeps a single form on the page; closeForm() also re-syncs the cards, so a
    // card hidden by an earlier form comes back.
    closeForm();
    m_form = new CustomProviderForm(m_aiSettings, providerId, this);
    ProviderCard* editing = providerId.isEmpty() ? nullptr : card(providerId);
    QWidget* place = editing ? static_cast<QWidget*>(editing) : m_addCustom;
    // Inserting at the index of the place puts the form just before it; hiding the place then
    // makes the form appear where that widget was.
    m_layout->insertWidget(m_layout->indexOf(place), m_form);
    place->hide();
    connect(m_form, &CustomProviderForm::saved, this, &ModelServicePage::closeForm);
    connect(m_form, &CustomProviderForm::cancelled, this, &ModelServicePage::closeForm);
    m_form->nameField()->setFocus();
    // The form opens where the author is looking: scrolled into view once laid out.
    QTimer::singleShot(0, m_form, [form = m_form.data()] {
        for (QWidget* w = form->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(form, 0, 16);
                return;
            }
        }
    });
}

void ModelServicePage::closeForm()
{
    if (!m_form)
        return;
    // m_form is cleared before the card sync, so syncCustomCards() sees no open form and shows
    // every card again.
    CustomProviderForm* form = m_form;
    m_form = nullptr;
    form->hide();
    // Deleted later because this runs from the form's own saved or cancelled signal.
    form->deleteLater();
    m_addCustom->show();
    syncCustomCards();
}

QString ModelServicePage::temperatureText() const
{
    return m_temperature->text();
}

QString ModelServicePage::defaultModelText() const
{
    return m_default->text();
}

QString ModelServicePage::enabledText() const
{
    return m_enabled->text();
}

QString ModelServicePage::temperatureWord(double temperature)
{
    // Checked in order: 0.35 gives the first word, 0.85 the second, and 0.4 to 0.8 inclusive the
    // third.
    if (temperature < 0.4)
        return QStringLiteral("严谨");
    if (temperature > 0.8)
        return QStringLiteral("发散");
    return QStringLiteral("均衡");
}

void ModelServicePage::refresh()
{
    const AiSettings& s = m_aiSettings.state();
    // The notice shows only while the store reports no credential store.
    m_notice->setVisible(!m_aiSettings.credentialStoreAvailable());
    // The custom providers are passed too, so a default model of an added service can get its
    // display name.
    m_default->setText(modelDisplayName(s.defaultModel, s.customProviders));
    m_enabled->setText(
        QStringLiteral("已启用 %1 个模型 · 配置 Key 后即可真实对话").arg(s.enabledModels.size()));
    // Rounded to the nearest step, e.g. 0.66 × 20 = 13.2 gives step 13; the label below still
    // shows the stored value 0.66.
    const int step = int(std::lround(s.temperature * temperatureSteps));
    if (m_slider->value() != step) {
        // Blocking the slider's signals keeps this update from going back into the store through
        // the valueChanged handler.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(step);
    }
    m_temperature->setText(QString::number(s.temperature, 'f', 2) + QLatin1Char(' ') +
                           temperatureWord(s.temperature));
    for (ProviderCard* card : m_cards)
        card->refresh();
    // Runs after the catalogue cards are refreshed, so new custom cards are created here and then
    // refreshed in the loop below.
    syncCustomCards();
    for (ProviderCard* card : std::as_const(m_customCards))
        card->refresh();
}
