#pragma once

#include "ui/shared/panel.h"

// The "workflow" view: the pipeline board with its run log, review list and
// diff panel. For now the empty main-area panel.
class WorkflowView : public Panel
{
    Q_OBJECT
public:
    explicit WorkflowView(QWidget* parent = nullptr);
};
