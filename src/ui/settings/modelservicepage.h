#pragma once

#include <QList>
#include <QWidget>

class AiSettingsStore;
class ProviderCard;
class QLabel;
class QSlider;

// The model-service page: the notice when keys cannot be kept, the summary
// card (default model, temperature) and one card per model service.
class ModelServicePage : public QWidget
{
    Q_OBJECT
public:
    explicit ModelServicePage(AiSettingsStore& aiSettings, QWidget* parent = nullptr);

    ProviderCard* card(const QString& providerId) const;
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

    AiSettingsStore& m_aiSettings;
    QWidget* m_notice;
    QLabel* m_default;
    QLabel* m_enabled;
    QSlider* m_slider;
    QLabel* m_temperature;
    QList<ProviderCard*> m_cards;
};
