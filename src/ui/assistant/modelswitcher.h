#pragma once

#include <QHash>
#include <QList>

#include "ui/assistant/popover.h"

class AiSettingsStore;

// The enabled models grouped by provider in catalogue order; a row makes its
// model the default.
class ModelSwitcher : public Popover
{
    Q_OBJECT
public:
    ModelSwitcher(AiSettingsStore& settings, QWidget* anchor);

    // Brings the rows up to date with the settings, keeping the rows that
    // are still there.
    void rebuild();

    static constexpr int popoverWidth = 230;

private:
    class Row;
    AiSettingsStore& m_settings;
    QHash<QString, QWidget*> m_items; // by model reference; "#" and a provider id for headings
};
