#pragma once

#include <QString>

#include <memory>

#include "host/appfolders.h"
#include "host/permissionset.h"

// Per-user folders inside a temporary directory, so tests never touch the
// real home folder.
AppFolders testFolders(const QString& root);

// The shipped permission set for folders below `root`.
std::shared_ptr<PermissionSet> testPermissions(const QString& root);

// Writes `bytes` to `path`, creating folders; for fixtures.
void writeFixture(const QString& path, const QByteArray& bytes);
