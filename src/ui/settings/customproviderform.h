#pragma once

#include <QWidget>

class AiSettingsStore;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SwitchControl;

// The card in which the author adds a model service of their own or edits
// one: name, base address, key (when adding; an existing one's key is edited
// on its card), extra request headers and whether the service takes tools.
// Nothing is stored until "保存 Save"; an input that does not read is
// answered under the fields and the card stays open.
class CustomProviderForm : public QWidget
{
    Q_OBJECT
public:
    // An empty `providerId` adds a new service.
    CustomProviderForm(AiSettingsStore& aiSettings, const QString& providerId, QWidget* parent = nullptr);

    const QString& providerId() const { return m_providerId; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* baseUrlField() const { return m_baseUrl; }
    QLineEdit* keyField() const { return m_key; } // nullptr when editing
    QPlainTextEdit* headersField() const { return m_headers; }
    SwitchControl* toolsSwitch() const { return m_tools; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString errorText() const;

Q_SIGNALS:
    // The service was stored (its id) or the author gave up; the page closes the form.
    void saved(const QString& providerId);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void save();

    AiSettingsStore& m_aiSettings;
    QString m_providerId;
    QLineEdit* m_name;
    QLineEdit* m_baseUrl;
    QLineEdit* m_key = nullptr;
    QPlainTextEdit* m_headers;
    SwitchControl* m_tools;
    QLabel* m_error;
    QPushButton* m_save;
    QPushButton* m_cancel;
};
