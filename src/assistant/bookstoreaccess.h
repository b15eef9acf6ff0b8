/*
 * Adapts the workspace store and the file operations to the book tools' interface. Both are held
 * by reference, so they must outlive this object.
 */
#pragma once

#include "bookaccess.h"

class BookStore;
class FileOps;

// The book tools' view of the open book, served by the workspace store.
class BookStoreAccess : public BookAccess
{
public:
    // Only references are kept; nothing is owned, so no state is duplicated.
    BookStoreAccess(BookStore& book, const FileOps& files) : m_book(book), m_files(files) {}

    QString bookFolder() const override;
    const FileTree& tree() const override;
    QString cachedText(const QString& path) const override;
    std::optional<QString> readText(const QString& path) const override;
    TextForm textForm(const QString& path) const override;
    std::optional<QString> activeDoc() const override;
    bool dirty() const override;
    QString content() const override;
    QCoro::Task<Status> applyDocEdit(QString path, QString text) override;

private:
    BookStore& m_book;
    const FileOps& m_files;
};
