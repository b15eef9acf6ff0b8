#pragma once

#include <QString>

#include <memory>

#include "host/fileservice.h"
#include "host/permissionset.h"
#include "workspace/fileops.h"

// The program's file access for a benchmark: the standard permission set with
// the per-user folders inside `root`, the file service and the file operations.
struct BenchFiles
{
    explicit BenchFiles(const QString& root);

    std::unique_ptr<PermissionSet> permissions;
    std::unique_ptr<FileService> service;
    std::unique_ptr<FileOps> files;
};
