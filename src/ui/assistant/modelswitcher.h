#pragma once

#include "ui/assistant/popover.h"

class AiSettingsStore;

// The enabled models grouped by provider in catalogue order; a row makes its
// model the default.
class ModelSwitcher : public Popover
{
    Q_OBJECT
public:
    ModelSwitcher(AiSettingsStore& settings, QWidget* anchor);

    void rebuild();

    static constexpr int popoverWidth = 230;

private:
    class Row;
    AiSettingsStore& m_settings;
};
