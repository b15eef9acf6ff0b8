#pragma once

#include <QList>
#include <QWidget>

#include <QPointer>

#include "ui/settings/customproviderform.h"

class AgentService;
class AiSettingsStore;
class ProviderCard;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The model-service page: the notice when keys cannot be kept, the summary
// card (default model, temperature), one card per model service of the
// catalogue, then one per service the author added, and the button that adds
// one (its form opens in place of the button; editing opens it in place of
// the service's card).
class ModelServicePage : public QWidget
{
    Q_OBJECT
public:
    ModelServicePage(AiSettingsStore& aiSettings, AgentService& agent, QWidget* parent = nullptr);

    ProviderCard* card(const QString& providerId) const;
    // The author's own services, in the order added.
    QList<ProviderCard*> customCards() const { return m_customCards; }
    QPushButton* addCustomButton() const { return m_addCustom; }
    // The open add or edit form, if any.
    CustomProviderForm* form() const { return m_form; }
    QSlider* temperatureSlider() const { return m_slider; }
    QString temperatureText() const;
    QString defaultModelText() const;
    QString enabledText() const;
    // Shown while no credential store is reachable.
    QWidget* keysNotice() const { return m_notice; }

    // "严谨" below 0.4, "发散" above 0.8, "均衡" between.
    static QString temperatureWord(double temperature);

private:
    void refresh();
    void syncCustomCards();
    void openForm(const QString& providerId);
    void closeForm();

    AiSettingsStore& m_aiSettings;
    AgentService& m_agent;
    QVBoxLayout* m_layout;
    QList<ProviderCard*> m_customCards;
    QPushButton* m_addCustom;
    QPointer<CustomProviderForm> m_form;
    QWidget* m_notice;
    QLabel* m_default;
    QLabel* m_enabled;
    QSlider* m_slider;
    QLabel* m_temperature;
    QList<ProviderCard*> m_cards;
};
