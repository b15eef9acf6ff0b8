#include "bookfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTask>

#include "testsupport.h"

BookFixture::BookFixture()
{
    book = root.path() + QStringLiteral("/书库/长夜");
    QDir().mkpath(book);
    permissions = testPermissions(root.path() + QStringLiteral("/user"));
    service = std::make_unique<FileService>(*permissions);
    files = std::make_unique<FileOps>(*service);
    store = std::make_unique<BookStore>(*files, ui);
    store->setClock([this] { return now; });
    dialogs = std::make_unique<DialogScript>(ui);
}

void BookFixture::put(const QString& rel, const QByteArray& utf8) const
{
    writeFixture(abs(rel), utf8);
}

QByteArray BookFixture::bytes(const QString& rel) const
{
    QFile f(abs(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool BookFixture::exists(const QString& rel) const
{
    return QFileInfo::exists(abs(rel));
}

QString BookFixture::abs(const QString& rel) const
{
    return book + QLatin1Char('/') + rel;
}

void BookFixture::load()
{
    const Status loaded = QCoro::waitFor(store->loadWorkspace(book));
    Q_ASSERT(loaded.ok());
}
