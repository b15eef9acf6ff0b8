/*
 * Keeps tests inside a temporary root: the folder layout and permissions are derived from it,
 * fixture files are written below it, and environment variables hide the user's real folders and
 * session bus.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

AppFolders testFolders(const QString& root)
{
    AppFolders f;
    f.config = root + QStringLiteral("/config/app.zentora.desktop");
    f.data = root + QStringLiteral("/data/app.zentora.desktop");
    // Local data is the same folder as data, so the log folder ends up under data.
    f.localData = f.data;
    f.cache = root + QStringLiteral("/cache/app.zentora.desktop");
    f.log = f.localData + QStringLiteral("/logs");
    return f;
}

std::shared_ptr<PermissionSet> testPermissions(const QString& root)
{
    return std::make_shared<PermissionSet>(PermissionSet::standard(testFolders(root)));
}

void writeFixture(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are created first; a failed open is ignored.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void isolateWithoutCredentialStore(const QString& root)
{
    const QByteArray path = QFile::encodeName(root);
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    qputenv("XDG_STATE_HOME", path + "/state");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path + "/no-such-bus");
}
