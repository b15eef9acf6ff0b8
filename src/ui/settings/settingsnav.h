#pragma once

#include <QList>
#include <QString>

#include "ui/shared/panel.h"

class QAbstractButton;

// One settings page as the navigation lists it.
struct SettingsPageInfo
{
    QString id;
    QString name;
    QString nameEn;
    QString subtitle;
};

// The settings pages in navigation order.
const QList<SettingsPageInfo>& settingsPages();

// The 180 px navigation column: the heading and one entry per page; the
// model-service entry carries the number of enabled models.
class SettingsNav : public Panel
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 180;

    explicit SettingsNav(QWidget* parent = nullptr);

    void setCurrent(const QString& id);
    void setEnabledCount(int count);
    QAbstractButton* entry(const QString& id) const;
    // The badge's text, empty while no model is enabled.
    QString badgeText() const;

Q_SIGNALS:
    void pageChosen(const QString& id);

private:
    class Entry;
    QList<Entry*> m_entries;
};
