#pragma once

#include <QString>

#include <optional>

#include "ui/shared/hoverbutton.h"

// One tab of the bottom panel's tab row: its Chinese and English label in
// small bold letter-spaced type, accent while selected and faint otherwise;
// optionally an icon before the label and a count badge after it.
class TabButton : public HoverButton
{
    Q_OBJECT
public:
    TabButton(const QString& key, const QString& label, const QString& icon, QWidget* parent = nullptr);

    QString key() const { return m_key; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The badge's number; nullopt hides it.
    void setBadge(std::optional<qsizetype> count);
    std::optional<qsizetype> badge() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    QColor stateColour() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString badgeText() const;

    QString m_key;
    QString m_icon;
    bool m_selected = false;
    std::optional<qsizetype> m_badge;
};

// The chevron at the right end of the tab row that collapses and expands the panel.
class CollapseButton : public HoverButton
{
    Q_OBJECT
public:
    explicit CollapseButton(QWidget* parent = nullptr);

    void setExpanded(bool expanded);

protected:
    QColor stateColour() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded = true;
};
