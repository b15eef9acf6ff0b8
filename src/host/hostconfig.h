#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

#include "appfolders.h"
#include "permissionset.h"
#include "status.h"
#include "update/updatesettings.h"

// Settings of the one main window.
struct WindowSettings
{
    QString label = QStringLiteral("main");
    QString title = QStringLiteral("Zentora");
    QSize initialSize{1280, 800};
    QSize minimumSize{960, 600};
    bool frameless = true;
    bool shadow = true;
    bool resizable = true;
    bool centred = true;
};

// Everything the host needs to build the application, assembled once at
// start-up before any window exists.
struct HostConfig
{
    AppFolders folders;
    WindowSettings window;
    std::shared_ptr<const PermissionSet> permissions;
    QByteArray windowIcon;  // 32 x 32 PNG
    QByteArray programIcon; // 1024 x 1024 PNG
    UpdateSettings update = builtinUpdateSettings();
};

// Builds the record from the standard folders and the embedded resources.
Result<HostConfig> buildHostConfig();

enum class StartupFailure
{
    None,
    ThreadUnavailable,
    ConfigFailed
};

// Runs `build` on a short-lived thread with an 8 MiB stack and waits for it.
// On failure `message` holds the one line to print.
StartupFailure buildOnStartupThread(const std::function<Result<HostConfig>()>& build, HostConfig& out,
                                    QString& message);
