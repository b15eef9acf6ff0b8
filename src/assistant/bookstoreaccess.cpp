/*
 * Answers the book tools by forwarding each call. The book folder, tree, active document, dirty
 * flag, editor content and cached text come from the workspace store's current state. Disk reads
 * and text forms go through the file operations, and edits are awaited on the store.
 */
#include "bookstoreaccess.h"

#include "workspace/bookstore.h"
#include "workspace/fileops.h"

QString BookStoreAccess::bookFolder() const
{
    return m_book.state().workspacePath;
}

const FileTree& BookStoreAccess::tree() const
{
    return m_book.state().tree;
}

QString BookStoreAccess::cachedText(const QString& path) const
{
    return m_book.cachedText(path);
}

std::optional<QString> BookStoreAccess::readText(const QString& path) const
{
    auto doc = m_files.readDocument(path);
    if (!doc)
        return std::nullopt;
    return std::move(doc->text);
}

TextForm BookStoreAccess::textForm(const QString& path) const
{
    // A missing or unreadable file falls back to a default-constructed DecodedText, so the answer
    // is that default's form.
    return m_files.readDocument(path).value_or(DecodedText{}).form;
}

std::optional<QString> BookStoreAccess::activeDoc() const
{
    const QString& doc = m_book.state().activeDoc;
    // The store marks "no active document" with an empty path, which becomes nothing here.
    return doc.isEmpty() ? std::nullopt : std::optional<QString>(doc);
}

bool BookStoreAccess::dirty() const
{
    return m_book.state().dirty;
}

QString BookStoreAccess::content() const
{
    return m_book.state().content;
}

QCoro::Task<Status> BookStoreAccess::applyDocEdit(QString path, QString text)
{
    co_return co_await m_book.applyDocEdit(std::move(path), std::move(text));
}
