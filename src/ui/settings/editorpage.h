#pragma once

#include <QWidget>

class ChoiceButtons;
class EditorSettings;
class QComboBox;
class QSpinBox;
class SwitchControl;

// The editor preferences page: typewriter and focus mode, the prose width,
// the manuscript's size and face. Each change is stored and reaches every
// open editor at once. Saving is always automatic, which the page says.
class EditorPage : public QWidget
{
    Q_OBJECT
public:
    explicit EditorPage(EditorSettings& settings, QWidget* parent = nullptr);

    SwitchControl* autoSaveSwitch() const { return m_autoSave; }
    SwitchControl* typewriterSwitch() const { return m_typewriter; }
    SwitchControl* focusSwitch() const { return m_focus; }
    ChoiceButtons* widthButtons() const { return m_widths; }
    QSpinBox* fontSizeBox() const { return m_size; }
    ChoiceButtons* faceButtons() const { return m_faces; }
    // Every installed family; choosing one makes it the manuscript face.
    QComboBox* familyPicker() const { return m_family; }

private:
    void refresh();

    EditorSettings& m_settings;
    SwitchControl* m_autoSave;
    SwitchControl* m_typewriter;
    SwitchControl* m_focus;
    ChoiceButtons* m_widths;
    QSpinBox* m_size;
    ChoiceButtons* m_faces;
    QComboBox* m_family;
    QStringList m_faceChoices; // the stored value of each face button
};
