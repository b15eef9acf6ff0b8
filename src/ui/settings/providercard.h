#pragma once

#include <QHash>
#include <QWidget>

#include <memory>

#include <QCoro/QCoroTask>

#include "assistant/providers.h"

class AgentService;
class AiSettingsStore;
class CancelToken;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TextButton;

// One model service on the model-service page: its names and address, the
// configured pill, the API key row, and its models with the default choice.
// The card's own flags (key field opened, key shown) are not stored.
// A card of the author's own service also offers editing and removal, a field
// to type model ids and "获取模型 Fetch Models", which asks the service
// (through `agent`) for its list.
class ProviderCard : public QWidget
{
    Q_OBJECT
public:
    ProviderCard(const Provider& provider, AiSettingsStore& aiSettings, AgentService* agent = nullptr,
                 QWidget* parent = nullptr);
    ~ProviderCard() override;

    QString providerId() const { return m_provider.id; }
    bool isCustom() const;
    // Takes a changed definition of the author's own service.
    void setProvider(const Provider& provider);
    QLineEdit* keyField() const;
    QAbstractButton* keyToggle() const;
    QPushButton* clearButton() const { return m_clear; }
    QAbstractButton* configureButton() const;
    QAbstractButton* checkBox(const QString& modelId) const;
    QAbstractButton* defaultButton(const QString& modelId) const;
    QString pillText() const;
    // The author's own services only (nullptr otherwise).
    QPushButton* editButton() const { return m_edit; }
    QPushButton* removeButton() const { return m_remove; }
    QLineEdit* modelIdField() const { return m_modelId; }
    QPushButton* addModelButton() const { return m_addModel; }
    QPushButton* fetchButton() const { return m_fetch; }
    QAbstractButton* dropModelButton(const QString& modelId) const;
    QString fetchStatus() const;

    void refresh();

Q_SIGNALS:
    void editRequested(const QString& providerId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class KeyField;
    class Pill;
    class ConfigureButton;
    class CheckBox;
    class ModelRow;

    bool hasKey() const;
    bool configured() const;
    void buildModelRows();
    void buildCustomTools(QVBoxLayout* v);
    void addTypedModel();
    QCoro::Task<> fetchModels();
    void confirmRemove();

    Provider m_provider;
    AiSettingsStore& m_aiSettings;
    AgentService* m_agent;
    QLabel* m_name;
    QLabel* m_nameEn;
    QLabel* m_keyNote = nullptr;
    QLabel* m_baseUrl;
    QVBoxLayout* m_models;
    bool m_opened = false;
    Pill* m_pill;
    QWidget* m_keyRow;
    KeyField* m_keyField;
    QPushButton* m_clear;
    ConfigureButton* m_configure;
    QHash<QString, ModelRow*> m_rows; // by model id
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    bool m_removeArmed = false;
    QLineEdit* m_modelId = nullptr;
    QPushButton* m_addModel = nullptr;
    QPushButton* m_fetch = nullptr;
    QLabel* m_fetchStatus = nullptr;
    std::shared_ptr<CancelToken> m_fetching;
};
