#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

#include "ui/shared/panel.h"

class AgentService;
class AiSettingsStore;
class EditorSettings;
class ProcessService;
class QScrollArea;
class SettingsNav;
class Updater;

// The "settings" view: the navigation column and the current page (model
// services, editor, appearance, data, about). It opens on the model-service
// page every time it is shown; each page is built afresh when it is chosen,
// so a page's own flags last only while it is shown.
class SettingsView : public Panel
{
    Q_OBJECT
public:
    static constexpr int contentMaxWidth = 760;
    static constexpr int contentMargin = 32;

    // `agent` answers the model-service page's questions to services (their model lists).
    SettingsView(AiSettingsStore& aiSettings, AgentService& agent, EditorSettings& editorSettings, Updater& updater,
                 ProcessService& process, QWidget* parent = nullptr);

    void showPage(const QString& id);
    QString currentPage() const { return m_current; }
    // The page widget shown now (a ModelServicePage, EditorPage, …).
    QWidget* page() const { return m_page; }
    SettingsNav* nav() const { return m_nav; }

Q_SIGNALS:
    // The local settings were reset: the interface starts over.
    void startOverRequested();
    // The data page's "导出 Export" was pressed.
    void exportRequested();
    // The data page's import was pressed.
    void importRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makePage(const QString& id);
    QCoro::Task<> resetSettings();

    AiSettingsStore& m_aiSettings;
    AgentService& m_agent;
    EditorSettings& m_editorSettings;
    Updater& m_updater;
    ProcessService& m_process;
    SettingsNav* m_nav;
    QScrollArea* m_scroll;
    QString m_current;
    QPointer<QWidget> m_page;
    bool m_resetting = false;
};
