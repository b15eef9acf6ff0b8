#include "ui/settings/editorpage.h"

#include <QVBoxLayout>

#include "ui/settings/settingscontrols.h"

EditorPage::EditorPage(QWidget* parent) : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* rows = new SettingsRows({}, this);
    // Inert on purpose: nothing is connected to these controls.
    rows->addRow(QStringLiteral("自动保存 Auto Save"), QStringLiteral("编辑停止 1 秒后自动写入工作区"),
                 new SwitchControl(true));
    rows->addRow(QStringLiteral("打字机模式 Typewriter"), QStringLiteral("当前行始终保持在视口中央"),
                 new SwitchControl(false));
    rows->addRow(QStringLiteral("专注模式 Focus Mode"), QStringLiteral("高亮当前段落，淡化其余内容"),
                 new SwitchControl(false));
    auto* widths = new ChoiceButtons(
        {QStringLiteral("窄 720px"), QStringLiteral("标准 800px"), QStringLiteral("宽 920px")});
    widths->setChosen(1);
    rows->addRow(QStringLiteral("正文宽度 Prose Width"), QStringLiteral("编辑区最大排版宽度"), widths);
    v->addWidget(rows);
}
