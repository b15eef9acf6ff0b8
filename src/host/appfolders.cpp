/*
 * Fills the per-user folders from Qt's writable standard locations, each with the program's
 * identifier appended; on Windows the data folder is then taken from the config location instead.
 */
#include "appfolders.h"

#include <QStandardPaths>

#include "identity.h"

AppFolders AppFolders::standard()
{
    const auto under = [](QStandardPaths::StandardLocation loc) {
        return QStandardPaths::writableLocation(loc) + QLatin1Char('/') + Identity::identifier;
    };
    AppFolders f;
    f.config = under(QStandardPaths::GenericConfigLocation);
    f.data = under(QStandardPaths::GenericDataLocation);
    // Copied before the Windows override below, so local data, and the log folder built from it,
    // keep the data location.
    f.localData = f.data;
#ifdef Q_OS_WIN
    // Windows separates roaming and local application data.
    f.data = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
             Identity::identifier;
#endif
    f.cache = under(QStandardPaths::GenericCacheLocation);
    f.log = f.localData + QStringLiteral("/logs");
    return f;
}
