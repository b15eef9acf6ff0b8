/*
 * Wraps the open-book access behind a stillOpen test on every call. While the bound folder is
 * still the open one, calls pass straight through. Otherwise reads answer as for an empty book,
 * textForm answers Binary, and applyDocEdit fails without writing.
 */
#include "boundbookaccess.h"

BoundBookAccess::BoundBookAccess(BookAccess& open, QString bookFolder)
    : m_open(open), m_folder(std::move(bookFolder))
{
}

bool BoundBookAccess::stillOpen() const
{
    // An empty bound folder never counts as open, so a view bound with no book open answers
    // nothing. The match is an exact string comparison.
    return !m_folder.isEmpty() && m_open.bookFolder() == m_folder;
}

const FileTree& BoundBookAccess::tree() const
{
    // A function-local static empty tree lets a reference still be returned after the book is
    // closed.
    static const FileTree none;
    return stillOpen() ? m_open.tree() : none;
}

QString BoundBookAccess::cachedText(const QString& path) const
{
    return stillOpen() ? m_open.cachedText(path) : QString();
}

std::optional<QString> BoundBookAccess::readText(const QString& path) const
{
    return stillOpen() ? m_open.readText(path) : std::nullopt;
}

TextForm BoundBookAccess::textForm(const QString& path) const
{
    // Once the book is closed nothing of it may be written: answer as for a
    // file that cannot be written back.
    return stillOpen() ? m_open.textForm(path) : TextForm::Binary;
}

std::optional<QString> BoundBookAccess::activeDoc() const
{
    return stillOpen() ? m_open.activeDoc() : std::nullopt;
}

bool BoundBookAccess::dirty() const
{
    return stillOpen() && m_open.dirty();
}

QString BoundBookAccess::content() const
{
    return stillOpen() ? m_open.content() : QString();
}

QCoro::Task<Status> BoundBookAccess::applyDocEdit(QString path, QString text)
{
    // This failure text travels back through editFile to the model and to onEditFailed.
    if (!stillOpen())
        co_return Status::failure(QStringLiteral("书稿已切换，未写入"));
    co_return co_await m_open.applyDocEdit(std::move(path), std::move(text));
}
