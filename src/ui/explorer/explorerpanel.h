#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "ui/shared/panel.h"
#include "workspace/filetree.h"

class AiChatStore;
class BookStore;
class ExplorerModel;
class ExplorerTree;
class LibraryStore;
class PopupMenu;
class ProgressFooter;
class QAbstractButton;
class QLineEdit;
class TrashSection;
class UiStore;
struct TrashEntry;

// The explorer sidebar: a tool row (filter, refresh, search), the book's tree
// with its counts and status marks, the trash, and the progress footer. Every
// action goes to the book store or the library; the explorer keeps only the
// filter text, whether the trash is open and the trash list it last loaded.
class ExplorerPanel : public Panel
{
    Q_OBJECT
public:
    ExplorerPanel(BookStore& book, LibraryStore& library, AiChatStore& chats, UiStore& ui,
                  QWidget* parent = nullptr);

    QLineEdit* filterField() const { return m_filter; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    QAbstractButton* searchButton() const { return m_search; }
    ExplorerTree* tree() const { return m_tree; }
    ExplorerModel* model() const { return m_model; }
    TrashSection* trash() const { return m_trash; }
    ProgressFooter* footer() const { return m_footer; }
    // The pop-up menu of the explorer's context menus (created on first use).
    PopupMenu* menu();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void onRowClicked(int row);
    void onRowButton(int row, const QString& id, QPoint globalPos);
    void onMenuRequested(int row, QPoint globalPos);
    void toggleTrash();
    void reloadTrash();
    QCoro::Task<> restore(TrashEntry entry);
    QCoro::Task<> emptyTrash();

    BookStore& m_book;
    LibraryStore& m_library;
    AiChatStore& m_chats;
    UiStore& m_ui;
    ExplorerModel* m_model;
    ExplorerTree* m_tree;
    QLineEdit* m_filter;
    QAbstractButton* m_refresh;
    QAbstractButton* m_search;
    TrashSection* m_trash;
    ProgressFooter* m_footer;
    PopupMenu* m_menu = nullptr;
    // What the trash list was last loaded for: reloaded when the book or the tree changes.
    QString m_trashBook;
    FileTree m_trashTree;
    bool m_welcome = false;
};
