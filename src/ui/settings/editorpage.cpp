/*
 * Presents the editor settings and writes every change straight into EditorSettings. Whenever the
 * settings report changed, refresh redraws every control from the stored state. Handlers never set
 * controls themselves: switches flip the stored flag, the width buttons map an index into
 * EditorSettings::widths, and the font controls store a family name. The face buttons and the
 * family combo share one stored family. refresh chooses a face button when the family is one of
 * m_faceChoices, and otherwise looks it up in the combo, falling back to the combo's first entry.
 */
#include "ui/settings/editorpage.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/editor/writingmodes.h"
#include "ui/settings/settingscontrols.h"
#include "ui/shared/theme.h"
#include "workspace/editorsettings.h"

EditorPage::EditorPage(EditorSettings& settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* rows = new SettingsRows({}, this);

    // Nothing the author types may wait for a manual save, so this one stays on.
    m_autoSave = new SwitchControl(true);
    // Disabled and fixed on, and nothing connects to it, so it never writes a setting.
    m_autoSave->setEnabled(false);
    m_autoSave->setToolTip(QStringLiteral("始终开启 Always on"));
    rows->addRow(QStringLiteral("自动保存 Auto Save"),
                 QStringLiteral("编辑停止 1 秒后自动写入工作区 · 始终开启，不能关闭"), m_autoSave);

    m_typewriter = new SwitchControl(false);
    m_typewriter->setObjectName(QStringLiteral("typewriterSwitch"));
    rows->addRow(QStringLiteral("打字机模式 Typewriter"), QStringLiteral("当前行始终保持在视口中央"),
                 m_typewriter);
    m_focus = new SwitchControl(false);
    m_focus->setObjectName(QStringLiteral("focusSwitch"));
    rows->addRow(QStringLiteral("专注模式 Focus Mode"), QStringLiteral("高亮当前段落，淡化其余内容"),
                 m_focus);

    m_widths = new ChoiceButtons(
        {QStringLiteral("窄 720px"), QStringLiteral("标准 800px"), QStringLiteral("宽 920px")});
    rows->addRow(QStringLiteral("正文宽度 Prose Width"), QStringLiteral("编辑区最大排版宽度"), m_widths);

    m_size = new QSpinBox;
    m_size->setObjectName(QStringLiteral("fontSizeBox"));
    // The range comes from EditorSettings, so the box cannot offer a size outside it.
    m_size->setRange(EditorSettings::minFontPx, EditorSettings::maxFontPx);
    m_size->setSuffix(QStringLiteral(" px"));
    m_size->setFont(Theme::interfaceFont(Theme::textLabel));
    m_size->setFixedWidth(84);
    rows->addRow(QStringLiteral("字号 Font Size"), QStringLiteral("正文字号，行高随之保持 1.9 倍"), m_size);

    QStringList faceLabels{QStringLiteral("宋体 Serif"), QStringLiteral("黑体 Sans")};
    // Runs parallel to faceLabels: button i stores m_faceChoices[i]. Kai is appended to both only
    // when installed, so there are two or three buttons.
    m_faceChoices = {ManuscriptFaces::serif, ManuscriptFaces::sans};
    if (ManuscriptFaces::kaiInstalled()) {
        faceLabels.append(QStringLiteral("楷体 Kai"));
        m_faceChoices.append(ManuscriptFaces::kai);
    }
    auto* faceControl = new QWidget;
    auto* faceRow = new QHBoxLayout(faceControl);
    faceRow->setContentsMargins(0, 0, 0, 0);
    faceRow->setSpacing(8);
    m_faces = new ChoiceButtons(faceLabels);
    m_family = new QComboBox;
    m_family->setObjectName(QStringLiteral("fontFamilyPicker"));
    m_family->setFont(Theme::interfaceFont(Theme::textLabel));
    m_family->setMaximumWidth(180);
    // Entry 0 is a placeholder, not a family; the installed families start at index 1.
    m_family->addItem(QStringLiteral("其他字体… Other"));
    m_family->addItems(QFontDatabase::families());
    faceRow->addWidget(m_faces);
    faceRow->addWidget(m_family);
    rows->addRow(QStringLiteral("正文字体 Font"), QStringLiteral("默认为中文衬线字体（宋体）"), faceControl);
    v->addWidget(rows);

    connect(m_typewriter, &QAbstractButton::clicked, this,
            [this] { m_settings.setTypewriter(!m_settings.state().typewriter); });
    connect(m_focus, &QAbstractButton::clicked, this,
            [this] { m_settings.setFocusMode(!m_settings.state().focusMode); });
    connect(m_widths, &ChoiceButtons::picked, this,
            [this](int index) { m_settings.setProseWidth(EditorSettings::widths[index]); });
    // Every step of the box is stored at once.
    connect(m_size, &QSpinBox::valueChanged, this, [this](int px) { m_settings.setFontPx(px); });
    // value() gives an empty string for an index outside the list.
    connect(m_faces, &ChoiceButtons::picked, this,
            [this](int index) { m_settings.setFontFamily(m_faceChoices.value(index)); });
    connect(m_family, &QComboBox::activated, this, [this](int index) {
        // Picking the placeholder at index 0 stores nothing.
        if (index > 0)
            m_settings.setFontFamily(m_family->itemText(index));
    });
    connect(&m_settings, &EditorSettings::changed, this, &EditorPage::refresh);
    refresh();
}

void EditorPage::refresh()
{
    const EditorSettings::State& s = m_settings.state();
    m_typewriter->setOn(s.typewriter);
    m_focus->setOn(s.focusMode);
    int width = -1;
    // The last width equal to the stored one wins. A width not in the list leaves -1, which
    // chooses no button.
    for (int i = 0; i < int(std::size(EditorSettings::widths)); ++i) {
        if (EditorSettings::widths[i] == s.proseWidth)
            width = i;
    }
    m_widths->setChosen(width);
    // Blocks valueChanged until refresh returns, so setting the box here does not call setFontPx
    // again.
    const QSignalBlocker quiet(m_size);
    m_size->setValue(s.fontPx);
    const int face = int(m_faceChoices.indexOf(s.fontFamily));
    m_faces->setChosen(face);
    // The combo is searched only when no face button matches. When a face button matches, family
    // is -1, and std::max turns that into 0, the placeholder. A family the combo lacks also ends
    // on 0.
    const int family = face < 0 ? m_family->findText(s.fontFamily) : -1;
    m_family->setCurrentIndex(std::max(0, family));
}
