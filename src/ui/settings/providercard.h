#pragma once

#include <QHash>
#include <QWidget>

#include "assistant/providers.h"

class AiSettingsStore;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class TextButton;

// One model service on the model-service page: its names and address, the
// configured pill, the API key row, and its models with the default choice.
// The card's own flags (key field opened, key shown) are not stored.
class ProviderCard : public QWidget
{
    Q_OBJECT
public:
    ProviderCard(const Provider& provider, AiSettingsStore& aiSettings, QWidget* parent = nullptr);

    QString providerId() const { return m_provider.id; }
    QLineEdit* keyField() const;
    QAbstractButton* keyToggle() const;
    QPushButton* clearButton() const { return m_clear; }
    QAbstractButton* configureButton() const;
    QAbstractButton* checkBox(const QString& modelId) const;
    QAbstractButton* defaultButton(const QString& modelId) const;
    QString pillText() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class KeyField;
    class Pill;
    class ConfigureButton;
    class CheckBox;
    class ModelRow;

    bool hasKey() const;

    const Provider& m_provider;
    AiSettingsStore& m_aiSettings;
    bool m_opened = false;
    Pill* m_pill;
    QWidget* m_keyRow;
    KeyField* m_keyField;
    QPushButton* m_clear;
    ConfigureButton* m_configure;
    QHash<QString, ModelRow*> m_rows; // by model id
};
