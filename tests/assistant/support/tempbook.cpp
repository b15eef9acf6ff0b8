/*
 * Backs the assistant's book access with a real folder for tests. Reads and writes go through file
 * operations built on a file service limited by test permissions, and every write here rebuilds
 * the tree from disk. The cached texts and the active document are plain fields: the test sets
 * them, and applyDocEdit updates them after a successful write.
 */
#include "tempbook.h"

#include "testsupport.h"
#include "workspace/paths.h"

// The initialiser chain depends on declaration order: m_files takes the permissions and m_ops
// takes m_files.
TempBook::TempBook(const QString& folder, const QString& hostRoot)
    : m_folder(normalizePath(folder)), m_permissions(testPermissions(hostRoot)), m_files(*m_permissions),
      m_ops(m_files)
{
    refresh();
}

void TempBook::write(const QString& rel, const QByteArray& bytes)
{
    writeFixture(path(rel), bytes);
    refresh();
}

void TempBook::refresh()
{
    m_tree = buildTree(m_ops, m_folder);
}

std::optional<QString> TempBook::readText(const QString& path) const
{
    auto doc = m_ops.readDocument(path);
    if (!doc)
        return std::nullopt;
    return std::move(doc->text);
}

TextForm TempBook::textForm(const QString& path) const
{
    return m_ops.readDocument(path).value_or(DecodedText{}).form;
}

void TempBook::setActive(const QString& path, bool dirty, const QString& content)
{
    m_active = path;
    m_dirty = dirty;
    m_content = content;
}

QCoro::Task<Status> TempBook::applyDocEdit(QString path, QString text)
{
    // Counted before the path check, so refused edits count too.
    ++m_edits;
    if (!isBookMarkdownPath(path, m_folder))
        co_return Status::failure(QStringLiteral("越权路径：AI 只能编辑当前书稿文件夹内的 .md 文件"));
    Status written = m_ops.writeText(path, text);
    if (written) {
        m_cache.insert(path, text);
        if (m_active == path) {
            m_content = text;
            m_dirty = false;
        }
        refresh();
    }
    co_return written;
}
