#include "ui/workflow/workflowview.h"

WorkflowView::WorkflowView(QWidget* parent) : Panel(Fill::InkBg, Edge::None, parent)
{
    setObjectName(QStringLiteral("workflowView"));
}
