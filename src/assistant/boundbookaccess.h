#pragma once

#include "bookaccess.h"

// The book tools' view of one book for the length of one send: it answers only
// while that book is still the open one, so a tool step that finishes after the
// author switched books can neither read from nor write into the other book.
class BoundBookAccess : public BookAccess
{
public:
    BoundBookAccess(BookAccess& open, QString bookFolder);

    QString bookFolder() const override { return m_folder; }
    const FileTree& tree() const override;
    QString cachedText(const QString& path) const override;
    std::optional<QString> readText(const QString& path) const override;
    TextForm textForm(const QString& path) const override;
    std::optional<QString> activeDoc() const override;
    bool dirty() const override;
    QString content() const override;
    QCoro::Task<Status> applyDocEdit(QString path, QString text) override;

private:
    bool stillOpen() const;

    BookAccess& m_open;
    QString m_folder;
};
