#pragma once

#include <QStringList>
#include <QWidget>

#include "ui/shared/hoverbutton.h"

class QVBoxLayout;

// The on/off pill of the settings rows: 36 x 20, accent when on, a white knob.
// A click only emits clicked(); whoever owns the setting decides what it changes.
class SwitchControl : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int pillWidth = 36;
    static constexpr int pillHeight = 20;
    static constexpr int knobSize = 16;

    explicit SwitchControl(bool on, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
};

// A small painted text button (the key field's show/hide, the market's
// uninstall): its text colour follows the pointer.
class TextButton : public HoverButton
{
    Q_OBJECT
public:
    TextButton(const QString& text, const QColor& idle, const QColor& hot, int px, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    QColor stateColour() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_idle;
    QColor m_hot;
};

// Buttons joined side by side, one of them drawn as chosen (the theme choice,
// the prose widths). A press emits picked(); the owner sets what is chosen.
class ChoiceButtons : public QWidget
{
    Q_OBJECT
public:
    explicit ChoiceButtons(const QStringList& labels, QWidget* parent = nullptr);

    void setChosen(int index);
    int chosen() const { return m_chosen; }
    QAbstractButton* button(int index) const;

Q_SIGNALS:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Segment;
    QList<Segment*> m_buttons;
    int m_chosen = -1;
};

// A card of settings rows: a label (12 px) with an optional faint hint under it
// on the left, one control on the right, a 1 px line between rows.
class SettingsRows : public QWidget
{
    Q_OBJECT
public:
    // `heading`, when given, is the small capital heading over the rows.
    explicit SettingsRows(const QString& heading = {}, QWidget* parent = nullptr);

    void addRow(const QString& label, const QString& hint, QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QList<QWidget*> m_rows;
};

// The heading and subtitle over each settings page.
QWidget* makePageHeading(const QString& title, const QString& subtitle, QWidget* parent);
