#pragma once

#include <QString>

#include <vector>

#include "ui/shared/panel.h"

class QAbstractButton;

// The narrow bar at the left edge that switches the main area between the four views.
class ActivityBar : public Panel
{
    Q_OBJECT
public:
    explicit ActivityBar(QWidget* parent = nullptr);

    // "workbench", "workflow", "extensions" or "settings".
    void setCurrentView(const QString& view);
    QString currentView() const { return m_current; }
    QAbstractButton* button(const QString& view) const;

Q_SIGNALS:
    void viewRequested(const QString& view);

private:
    class Button;
    std::vector<Button*> m_buttons;
    QString m_current = QStringLiteral("workbench");
};
