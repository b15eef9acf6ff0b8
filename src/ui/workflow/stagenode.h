#pragma once

#include "pipeline/pipelinestore.h"
#include "ui/shared/hoverbutton.h"

class StatusDot;

// One stage on the workflow canvas: a status dot and the stage's name, and
// under them its status label with the run's duration once it has one. The
// selected node has an accent border on a soft accent background.
class StageNode : public HoverButton
{
    Q_OBJECT
public:
    explicit StageNode(const PipelineStage& stage, QWidget* parent = nullptr);

    void setStage(const PipelineStage& stage);
    const PipelineStage& stage() const { return m_stage; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    StatusDot* dot() const { return m_dot; }
    // "完成 Done · 6.0s", as the second line shows it.
    QString statusLine() const;

    static QString statusLabel(const QString& status);
    static constexpr int minWidth = 120;

    QSize sizeHint() const override;

protected:
    QColor stateColour() const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PipelineStage m_stage;
    StatusDot* m_dot;
    bool m_selected = false;
};
