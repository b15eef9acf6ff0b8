#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

#include "assistant/bookaccess.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "workspace/fileops.h"

// A book over a real folder for the tool tests: the tree is read from disk,
// the document cache and the active document are set by the test, and edits
// are written through the file operations after the store's own path check.
class TempBook : public BookAccess
{
public:
    // `folder` is the book folder; the host's per-user folders go to `hostRoot`.
    TempBook(const QString& folder, const QString& hostRoot);

    QString path(const QString& rel) const { return m_folder + u'/' + rel; }
    void write(const QString& rel, const QByteArray& bytes);
    void refresh();
    void setCached(const QString& path, const QString& text) { m_cache.insert(path, text); }
    void setActive(const QString& path, bool dirty, const QString& content);
    void close() { m_open = false; }
    int edits() const { return m_edits; }

    QString bookFolder() const override { return m_open ? m_folder : QString(); }
    const FileTree& tree() const override { return m_tree; }
    QString cachedText(const QString& path) const override { return m_cache.value(path); }
    std::optional<QString> readText(const QString& path) const override;
    TextForm textForm(const QString& path) const override;
    std::optional<QString> activeDoc() const override { return m_active; }
    bool dirty() const override { return m_dirty; }
    QString content() const override { return m_content; }
    QCoro::Task<Status> applyDocEdit(QString path, QString text) override;

private:
    QString m_folder;
    std::shared_ptr<PermissionSet> m_permissions;
    FileService m_files;
    FileOps m_ops;
    FileTree m_tree;
    QHash<QString, QString> m_cache;
    std::optional<QString> m_active;
    bool m_dirty = false;
    QString m_content;
    bool m_open = true;
    int m_edits = 0;
};
