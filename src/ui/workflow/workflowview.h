#pragma once

#include <QList>

#include "ui/shared/panel.h"

class OutlineButton;
class PipelineStore;
class QLabel;
class QPushButton;
class QStackedWidget;
class ReviewList;
class StageNode;

// The "workflow" view: the pipeline's stage chain with Run and Abort, and
// under it the detail of the selected stage (the proofreading review list
// beside the revision diff panel), or a hint while no stage is selected.
class WorkflowView : public Panel
{
    Q_OBJECT
public:
    explicit WorkflowView(PipelineStore& pipeline, QWidget* parent = nullptr);

    QPushButton* runButton() const { return m_run; }
    OutlineButton* abortButton() const { return m_abort; }
    QList<StageNode*> nodes() const { return m_nodes; }
    StageNode* node(const QString& id) const;
    // The hint while no stage is selected, else the stage detail.
    QWidget* detail() const;
    ReviewList* reviewList() const { return m_review; }
    QLabel* diffText() const { return m_diff; }

private:
    QWidget* buildBar();
    QWidget* buildStageRow();
    QWidget* buildDetail();
    void refresh();

    PipelineStore& m_pipeline;
    QPushButton* m_run = nullptr;
    OutlineButton* m_abort = nullptr;
    QList<StageNode*> m_nodes;
    QStackedWidget* m_details = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_stageDetail = nullptr;
    QWidget* m_columns = nullptr;
    ReviewList* m_review = nullptr;
    QLabel* m_diff = nullptr;
};
