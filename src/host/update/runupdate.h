#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Updater;
class ProcessService;

// The outcome of one update run, as the about page shows it.
struct UpdateResult
{
    bool available = false; // downloaded, installed and restart requested
    QString version;
    QString notes;
    std::optional<QString> error;
};

inline const QString desktopOnlyText = QStringLiteral("仅在桌面客户端中支持自动更新");

// Checks, downloads and installs, then restarts. `onProgress` receives the
// running total of bytes received. Without an update service (not running
// inside the desktop host) it answers at once with an error.
QCoro::Task<UpdateResult> runUpdate(Updater* updater, ProcessService* process,
                                    std::function<void(qint64)> onProgress);
