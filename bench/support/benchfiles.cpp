/*
 * Builds the file-access stack for a benchmark under a scratch root: the standard permissions over
 * per-user folders inside it, a file service over those permissions, and file operations over the
 * service.
 */
#include "benchfiles.h"

#include "host/appfolders.h"

BenchFiles::BenchFiles(const QString& root)
{
    AppFolders folders;
    folders.config = root + QStringLiteral("/user/config");
    folders.data = root + QStringLiteral("/user/data");
    folders.localData = folders.data;
    folders.cache = root + QStringLiteral("/user/cache");
    folders.log = folders.data + QStringLiteral("/logs");
    permissions = std::make_unique<PermissionSet>(PermissionSet::standard(folders));
    service = std::make_unique<FileService>(*permissions);
    files = std::make_unique<FileOps>(*service);
}
