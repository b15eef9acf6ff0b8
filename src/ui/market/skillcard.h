#pragma once

#include <QWidget>

#include "assistant/skills.h"

class QAbstractButton;
class QLabel;
class QPushButton;

// One skill in the market: icon, names, author and category, description,
// the unfolding usage text, and the install or enable buttons.
class SkillCard : public QWidget
{
    Q_OBJECT
public:
    SkillCard(const Skill& skill, bool installed, bool enabled, bool unfolded, QWidget* parent = nullptr);

    QString skillId() const { return m_skill.id; }
    // "安装", "启用" or "停用".
    QPushButton* actionButton() const { return m_action; }
    // "卸载", only for installed skills.
    QAbstractButton* uninstallButton() const { return m_uninstall; }
    QAbstractButton* usageLink() const { return m_usageLink; }
    // The unfolded usage text, or nullptr while folded.
    QLabel* usageBox() const { return m_usage; }
    bool showsEnabledBadge() const { return m_badge != nullptr; }

Q_SIGNALS:
    void installRequested(const QString& id);
    void uninstallRequested(const QString& id);
    void enableRequested(const QString& id, bool on);
    void usageToggled(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Skill m_skill;
    QPushButton* m_action;
    QAbstractButton* m_uninstall = nullptr;
    QAbstractButton* m_usageLink;
    QLabel* m_usage = nullptr;
    QWidget* m_badge = nullptr;
};
