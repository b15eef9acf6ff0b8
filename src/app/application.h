#pragma once

#include <QCoro/QCoroTask>

#include "assistant/agentservice.h"
#include "assistant/aichatstore.h"
#include "assistant/aisettingsstore.h"
#include "assistant/bookstoreaccess.h"
#include "assistant/skillsstore.h"
#include "host/commandregistry.h"
#include "host/fileservice.h"
#include "host/hostconfig.h"
#include "host/httpclient.h"
#include "host/linkopener.h"
#include "host/localstorage.h"
#include "host/processservice.h"
#include "host/settingsstore.h"
#include "host/update/updater.h"
#include "pipeline/pipelinestore.h"
#include "ui/frame/framecontroller.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/nativedialogs.h"
#include "ui/frame/qtwindowcontrol.h"
#include "workspace/bookstore.h"
#include "workspace/chapterhistory.h"
#include "workspace/editorsettings.h"
#include "workspace/fileops.h"
#include "workspace/librarystore.h"
#include "workspace/settingsdocuments.h"
#include "workspace/uistore.h"
#include "workspace/writingstats.h"

struct StartOptions;

// The program assembled from its configuration record: host services in
// their registration order, the stores, and the main window with its frame.
class Application
{
public:
    explicit Application(const HostConfig& config);
    // The local storage area's file for this configuration.
    static QString storageFile(const HostConfig& config);
    ~Application();

    // Keys, the library (and a book given on the command line), the view.
    QCoro::Task<> start(const StartOptions& options);
    // The same, but the keys are read once `keysAfter` has completed: reading
    // them loads the credential store's library, which the window's first
    // frame need not wait for.
    QCoro::Task<> start(const StartOptions& options, QCoro::Task<> keysAfter);
    // Writes every pending delayed write now: the active document, the project
    // record, the conversations and the settings documents; then records the
    // chapters edited since their last state and waits for the history.
    void flushPendingWrites();

    MainWindow& window() { return m_window; }
    BookStore& book() { return m_book; }
    LibraryStore& library() { return m_library; }
    AiChatStore& chats() { return m_chats; }
    AiSettingsStore& aiSettings() { return m_aiSettings; }
    // Where model requests for a provider go instead of the catalogue's
    // address (tests point it at a loopback server).
    void setModelEndpoint(std::function<QString(const QString& providerId)> endpoint);
    UiStore& ui() { return m_ui; }
    FrameController& frame() { return m_frame; }
    // Replaceable so tests can watch a restart without one happening.
    ProcessService& process() { return m_process; }
    ChapterHistory& history() { return m_history; }
    WritingStats& stats() { return m_stats; }
    EditorSettings& editorSettings() { return m_editorSettings; }

private:
    QCoro::Task<> readKeys(QCoro::Task<> after);

    CommandRegistry m_commands;
    LinkOpener m_links;
    SettingsStore m_settingsStore;
    MainWindow m_window;
    NativeDialogs m_dialogs;
    FileService m_files;
    HttpClient m_http;
    Updater m_updater;
    ProcessService m_process;
    QtWindowControl m_windowControl;

    LocalStorage m_storage;
    FileOps m_fileOps;
    UiStore m_ui;
    ChapterHistory m_history;
    WritingStats m_stats;
    BookStore m_book;
    SettingsDocuments m_documents;
    EditorSettings m_editorSettings;
    LibraryStore m_library;
    AiSettingsStore m_aiSettings;
    SkillsStore m_skills;
    AgentService m_agent;
    BookStoreAccess m_bookAccess;
    AiChatStore m_chats;
    PipelineStore m_pipeline;
    FrameController m_frame;
};
