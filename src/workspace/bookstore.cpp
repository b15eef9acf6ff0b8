#include "bookstore.h"

#include "fileops.h"
#include "uistore.h"

BookStore::BookStore(const FileOps& files, UiStore& ui, QObject* parent)
    : QObject(parent), m_files(files), m_ui(ui)
{
}
BookStore::~BookStore() = default;
QString BookStore::cachedText(const QString&) const
{
    return {};
}
bool BookStore::isCached(const QString&) const
{
    return false;
}
double BookStore::progressPercent() const
{
    return 0;
}
QString BookStore::todayKey() const
{
    return {};
}
void BookStore::setClock(Clock c)
{
    m_clock = std::move(c);
}
QCoro::Task<Status> BookStore::loadWorkspace(QString)
{
    co_return Status();
}
QCoro::Task<> BookStore::refresh()
{
    co_return;
}
QCoro::Task<std::optional<QString>> BookStore::createFolder(QString, std::optional<QString>)
{
    co_return std::nullopt;
}
QCoro::Task<std::optional<QString>> BookStore::createFile(QString, std::optional<QString>)
{
    co_return std::nullopt;
}
QCoro::Task<> BookStore::renameNode(QString, QString)
{
    co_return;
}
void BookStore::toggleExpand(const QString&) {}
void BookStore::setExpanded(const QString&, bool) {}
void BookStore::setBookTitle(const QString&) {}
void BookStore::clearWorkspace() {}
void BookStore::openDoc(const QString&) {}
void BookStore::updateContent(const QString&) {}
void BookStore::save() {}
QCoro::Task<Status> BookStore::flushSave()
{
    co_return Status();
}
void BookStore::flushNow() {}
QCoro::Task<> BookStore::closeTab(QString)
{
    co_return;
}
void BookStore::closeOthers(const QString&) {}
void BookStore::closeAll() {}
QCoro::Task<Status> BookStore::applyDocEdit(QString, QString)
{
    co_return Status();
}
void BookStore::setSelection(const QString&) {}
void BookStore::insertText(const QString&) {}
void BookStore::replaceSelection(const QString&) {}
void BookStore::setEditorInserter(std::function<std::optional<QString>(const QString&)> f)
{
    m_editorInserter = std::move(f);
}
void BookStore::beginAiTyping(const QString&, const QString&) {}
void BookStore::updateAiTyping(const QString&) {}
void BookStore::markAiTypingDone() {}
void BookStore::endAiTyping() {}
void BookStore::setView(const QString&) {}
void BookStore::setSidebarOpen(bool) {}
void BookStore::toggleSidebar() {}
void BookStore::toggleBottom() {}
void BookStore::toggleAiPanel() {}
void BookStore::setBottomTab(const QString&) {}
void BookStore::openSearch() {}
void BookStore::setSearchQuery(const QString&) {}
void BookStore::setPanelSize(const QString&, int) {}
void BookStore::setStatus(const QString&, const QString&) {}
void BookStore::setTargetWords(double) {}
QCoro::Task<> BookStore::deleteNode(QString)
{
    co_return;
}
QList<TrashEntry> BookStore::listTrash() const
{
    return {};
}
QCoro::Task<> BookStore::restoreTrash(TrashEntry)
{
    co_return;
}
void BookStore::purgeTrash(const TrashEntry&) {}
void BookStore::emptyTrash() {}
void BookStore::schedulePersist() {}
