#pragma once

class AiChatStore;
class AiSettingsStore;
class BookStore;
class ChapterHistory;
class CommandRegistry;
class EditorSettings;
class LibraryStore;
class LinkOpener;
class PipelineStore;
class ProcessService;
class SkillsStore;
class UiStore;
class Updater;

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
    EditorSettings& editorSettings;
};
