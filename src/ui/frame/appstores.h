#pragma once

class AgentService;
class AiChatStore;
class AiSettingsStore;
class BookStore;
class ChapterHistory;
class CommandRegistry;
class Dialogs;
class EditorSettings;
class LibraryStore;
class LinkOpener;
class PipelineStore;
class ProcessService;
class SkillsStore;
class UiStore;
class Updater;
class WritingStats;

// The stores and services the frame hands to the views. Each view takes the ones
// it needs when the frame places it.
struct AppStores
{
    BookStore& book;
    LibraryStore& library;
    UiStore& ui;
    AiSettingsStore& aiSettings;
    AiChatStore& chats;
    SkillsStore& skills;
    CommandRegistry& commands;
    PipelineStore& pipeline;
    Updater& updater;
    LinkOpener& links;
    ProcessService& process;
    ChapterHistory& history;
    AgentService& agent;
    WritingStats& stats;
    Dialogs& dialogs; // the native dialogs (the export's save dialog)
    EditorSettings& editorSettings;
};
