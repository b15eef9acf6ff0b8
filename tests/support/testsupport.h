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

// Points HOME and the XDG folders at `root`, and the session bus at a socket
// that does not exist, so no credential store can be reached. Call before the
// application object is made.
void isolateWithoutCredentialStore(const QString& root);
