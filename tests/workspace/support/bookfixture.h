#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "dialogscript.h"
#include "host/fileservice.h"
#include "host/permissionset.h"
#include "workspace/bookstore.h"
#include "workspace/doctext.h"
#include "workspace/fileops.h"
#include "workspace/uistore.h"

// A book store over a real temporary book folder, with scripted dialogs and a
// settable clock.
struct BookFixture
{
    BookFixture();

    // Writes a file of the book (path relative to the book folder).
    void put(const QString& rel, const QByteArray& utf8) const;
    // A file's bytes; empty when missing.
    QByteArray bytes(const QString& rel) const;
    bool exists(const QString& rel) const;
    QString abs(const QString& rel) const;
    // Loads the book and waits for it.
    void load();

    QTemporaryDir root;
    QString book;
    std::shared_ptr<PermissionSet> permissions;
    std::unique_ptr<FileService> service;
    std::unique_ptr<FileOps> files;
    UiStore ui;
    std::unique_ptr<BookStore> store;
    std::unique_ptr<DialogScript> dialogs;
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);
};

Q_DECLARE_METATYPE(TextForm)
Q_DECLARE_METATYPE(LineEnding)

QByteArray u8(const QString& s);
QByteArray gb18030(const QString& s);
// `s` in `encoding` (an ICU converter name such as "Big5" or "Shift_JIS").
QByteArray encoded(const QString& s, const char* encoding);
// A chapter in an encoding other than UTF-8, long enough that the charset
// detector is sure of it; `encoding` is the name the detector gives.
struct LegacySample
{
    const char* encoding;
    QString text;
};
// GB18030, Big5, Shift_JIS and EUC-KR.
QList<LegacySample> legacySamples();
// A file's bytes; empty when missing.
QByteArray fileBytes(const QString& path);
// Every file below `folder` with its bytes, by path relative to it.
QMap<QString, QByteArray> snapshot(const QString& folder);
// Every file and folder below `folder` (hidden ones too), by path relative to
// it, sorted: unlike snapshot, an empty folder left behind shows.
QStringList entriesBelow(const QString& folder);
