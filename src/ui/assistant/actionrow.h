#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

// A row of small buttons under a reply, after an optional lead text. Buttons
// are added in order; the row keeps them left-aligned.
class ActionRow : public QWidget
{
    Q_OBJECT
public:
    explicit ActionRow(QWidget* parent = nullptr);

    void setLead(const QString& text);
    void addWidget(QWidget* widget);

private:
    QHBoxLayout* m_layout;
    QLabel* m_lead = nullptr;
};
