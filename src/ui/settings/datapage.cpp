/*
 * Lays out three button rows, for export, import and reset, and acts on none of them itself. Each
 * click is forwarded as exportRequested, importRequested or resetRequested for the owner to
 * handle.
 */
#include "ui/settings/datapage.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/settings/settingscontrols.h"

DataPage::DataPage(QWidget* parent) : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* rows = new SettingsRows({}, this);
    auto* exportAll = new QPushButton(QStringLiteral("导出 Export"));
    exportAll->setObjectName(QStringLiteral("exportButton"));
    exportAll->setCursor(Qt::PointingHandCursor);
    // The export button is not kept as a member, since no accessor exposes it; its click goes
    // straight to the signal.
    connect(exportAll, &QPushButton::clicked, this, &DataPage::exportRequested);
    rows->addRow(QStringLiteral("导出全部文稿 Export All"), QStringLiteral("导出为 .zip（Markdown 源文件）"),
                 exportAll);
    m_import = new QPushButton(QStringLiteral("导入 Import"));
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setCursor(Qt::PointingHandCursor);
    rows->addRow(QStringLiteral("导入文稿 Import"), QStringLiteral("支持 .md / .docx"), m_import);
    m_clear = new QPushButton(QStringLiteral("清除 Clear"));
    m_clear->setObjectName(QStringLiteral("clearButton"));
    // The danger variant sets reset apart from the other two buttons; clicking it emits
    // resetRequested with no confirmation on this page.
    m_clear->setProperty("variant", QStringLiteral("danger"));
    m_clear->setCursor(Qt::PointingHandCursor);
    rows->addRow(QStringLiteral("清除本地设置 Reset"),
                 QStringLiteral("删除全部 API Key 与模型启用状态（不影响文稿）"), m_clear);
    v->addWidget(rows);
    connect(m_clear, &QPushButton::clicked, this, &DataPage::resetRequested);
    connect(m_import, &QPushButton::clicked, this, &DataPage::importRequested);
}
