#pragma once

#include <QString>

// The program's per-user folders, each named after the identifier.
struct AppFolders
{
    QString config;
    QString data;
    QString localData;
    QString cache;
    QString log;

    // The folder that holds the program's own local storage area; the file
    // scope fences it off from the file service.
    QString storage() const { return localData + QStringLiteral("/storage"); }

    // Resolved through QStandardPaths (test mode included) for the identifier.
    static AppFolders standard();
};
