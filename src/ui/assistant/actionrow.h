#pragma once

#include <QWidget>

class FlowLayout;
class QLabel;

// A row of small buttons under a reply, after an optional lead text. Buttons
// are added in order and wrap onto a second line in a narrow panel.
class ActionRow : public QWidget
{
    Q_OBJECT
public:
    explicit ActionRow(QWidget* parent = nullptr);

    void setLead(const QString& text);
    void addWidget(QWidget* widget);

private:
    FlowLayout* m_layout;
    QLabel* m_lead = nullptr;
};
