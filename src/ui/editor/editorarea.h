#pragma once

#include <QSet>
#include <QString>

#include "ui/editor/editorsurface.h"
#include "ui/shared/panel.h"

class AiChatStore;
class BookStore;
class BreadcrumbBar;
class EmptyState;
class FindBar;
struct FileNode;
class OutlinePopover;
class PopupMenu;
class QLabel;
class QStackedWidget;
class RevealDriver;
class SelectionToolbar;
class TabStrip;
class TypingPill;
class UiStore;

// The file's name without a final ".md" or ".txt" (any letter case).
QString documentDisplayName(const QString& path);

// The editor column above the bottom panel: the tab strip, the breadcrumb bar,
// and the editing surface of the active document (or an empty state). It shows
// what the book store holds and calls its actions; its own state is only whether
// the outline is open and where the selection toolbar stands.
class EditorArea : public Panel
{
    Q_OBJECT
public:
    EditorArea(BookStore& book, UiStore& ui, AiChatStore& chats, QWidget* parent = nullptr);
    ~EditorArea() override;

    EditorSurface* surface() const { return m_surface; }
    TabStrip* tabStrip() const { return m_tabs; }
    BreadcrumbBar* breadcrumb() const { return m_crumbs; }
    // The overlays and the find bar are made when first needed: most
    // sessions never show some of them, and the window's first frame should
    // not wait for them.
    OutlinePopover* outline();
    SelectionToolbar* selectionToolbar();
    TypingPill* typingPill();
    RevealDriver* reveal() const { return m_reveal; }
    EmptyState* emptyState() const { return m_empty; }
    FindBar* findBar();
    // The menu the tabs and the surface open (null until first used).
    PopupMenu* popupMenu() const { return m_menu; }

    // The Edit menu's commands on the surface.
    void undo();
    void redo();
    void cut();
    void copy();
    void format(EditorSurface::Format format);

    // Opens the chapter's find bar (with its replace row when `replace`);
    // nothing happens without an open document.
    void openFind(bool replace);

    // Opens the editor's context menu at `viewportPos` of the surface.
    void openContextMenu(QPoint viewportPos);

Q_SIGNALS:
    // The author asked for a chapter's recorded versions (tab menu or breadcrumb).
    void historyRequested(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showTabs();
    void showChain();
    void showWords();
    // Rule for text from elsewhere: a surface holding the caret keeps its text;
    // otherwise (or when `force`) it takes the store's text if the two differ.
    void takeStoreText(bool force);
    void onEdited(const QString& text);
    void onSelectionSettled();
    void placeToolbar();
    void hideToolbar();
    void placeOverlays();
    void toggleOutline();
    void showOutlineEntries();
    void updatePill();
    PopupMenu& menu();

    BookStore& m_book;
    UiStore& m_ui;
    AiChatStore& m_chats;

    Panel* m_tabBar;
    TabStrip* m_tabs;
    BreadcrumbBar* m_crumbs;
    QStackedWidget* m_body;
    QWidget* m_page;
    QLabel* m_notice;
    EditorSurface* m_surface;
    EmptyState* m_empty;
    FindBar* m_findBar = nullptr;
    OutlinePopover* m_outline = nullptr;
    SelectionToolbar* m_toolbar = nullptr;
    TypingPill* m_pill = nullptr;
    RevealDriver* m_reveal;
    PopupMenu* m_menu = nullptr;

    QString m_shownDoc;   // the document the surface shows
    QString m_known;      // the store text the surface is known to hold
    QString m_lastEdit;   // the text of the author's last edit, as handed to the store
    QString m_countedFor; // the text the word count was taken of
    qint64 m_words = 0;
    QString m_pillFor; // the typing text the pill counted
    qint64 m_pillWords = 0;
    bool m_outlineOpen = false;
    const FileNode* m_treeSeen = nullptr; // the tree the present set was taken of
    qsizetype m_treeSize = -1;
    QSet<QString> m_present;
    QString m_chainFor; // the document the breadcrumb shows the chain of
};
