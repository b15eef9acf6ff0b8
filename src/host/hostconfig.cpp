/*
 * Assembles the host configuration in a fixed order: the standard folders, the permission set
 * derived from them, then two embedded icons. It stops at the first missing piece.
 * buildOnStartupThread runs a builder on a thread with a larger stack and blocks until it ends. It
 * then turns the outcome into a failure kind and a message.
 */
#include "hostconfig.h"

#include <QFile>
#include <QThread>

namespace {

Result<QByteArray> readResource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(QStringLiteral("missing embedded resource %1").arg(path));
    return f.readAll();
}

class StartupThread : public QThread
{
public:
    explicit StartupThread(const std::function<Result<HostConfig>()>& build) : m_build(build) {}
    void run() override
    {
        m_ran = true;
        m_result.emplace(m_build());
    }
    bool m_ran = false;
    std::optional<Result<HostConfig>> m_result;

private:
    const std::function<Result<HostConfig>()>& m_build;
};

} // namespace

Result<HostConfig> buildHostConfig()
{
    HostConfig config;
    config.folders = AppFolders::standard();
    // Checked before the permission set is built, since the set and the storage and log folders
    // all derive from these paths.
    if (config.folders.data.isEmpty() || config.folders.localData.isEmpty())
        return Result<HostConfig>::failure(QStringLiteral("no per-user data folder is available"));
    config.permissions = std::make_shared<PermissionSet>(PermissionSet::standard(config.folders));
    auto icon = readResource(QStringLiteral(":/zentora/icon-32.png"));
    if (!icon)
        return Result<HostConfig>::failure(icon.error());
    config.windowIcon = icon.value();
    auto big = readResource(QStringLiteral(":/zentora/icon.png"));
    if (!big)
        return Result<HostConfig>::failure(big.error());
    config.programIcon = big.value();
    return config;
}

StartupFailure buildOnStartupThread(const std::function<Result<HostConfig>()>& build, HostConfig& out,
                                    QString& message)
{
    StartupThread thread(build);
    thread.setStackSize(8 * 1024 * 1024);
    thread.start();
    thread.wait();
    // m_ran stays false only when run() never executed, which tells a thread that could not start
    // apart from a builder that failed.
    if (!thread.m_ran) {
        message = QStringLiteral("unable to create thread with 8MiB stack");
        return StartupFailure::ThreadUnavailable;
    }
    // m_result is always set once run() has executed, so it can be read after m_ran is true.
    if (!thread.m_result->ok()) {
        message = QStringLiteral("failed to build the host configuration: %1").arg(thread.m_result->error());
        return StartupFailure::ConfigFailed;
    }
    out = std::move(thread.m_result->value());
    return StartupFailure::None;
}
