/*
 * Runs one whole update for the caller: asks the updater for a newer release, downloads and
 * installs it while summing progress, then asks the process service to restart. Every failure
 * lands in result.error with available left false. When no newer release exists, the result is
 * returned with no error and nothing set.
 */
#include "runupdate.h"

#include "host/processservice.h"
#include "updater.h"

QCoro::Task<UpdateResult> runUpdate(Updater* updater, ProcessService* process,
                                    std::function<void(qint64)> onProgress)
{
    UpdateResult result;
    if (!updater || !process) {
        result.error = desktopOnlyText;
        co_return result;
    }
    auto found = co_await updater->check();
    if (!found) {
        result.error = found.error();
        co_return result;
    }
    // A successful check without an update returns an empty result, which is not an error.
    if (!found.value())
        co_return result;
    const UpdateInfo update = *found.value();

    qint64 total = 0;
    // The lambda captures locals by reference; the coroutine frame keeps them alive while
    // downloadAndInstall is awaited. Only progress events count, so total is the running sum of
    // chunk lengths.
    const auto onEvent = [&total, &onProgress](const DownloadEvent& e) {
        if (e.kind != DownloadEvent::Kind::Progress)
            return;
        total += e.chunkLength;
        if (onProgress)
            onProgress(total);
    };
    if (Status installed = co_await updater->downloadAndInstall(update, onEvent); !installed) {
        result.error = installed.error();
        co_return result;
    }
    // This is reached only after the install returned success.
    if (!process->restart()) {
        result.error = QStringLiteral("The update was installed, but the program could not be started again; "
                                      "please start it yourself.");
        co_return result;
    }
    result.available = true;
    result.version = update.version;
    result.notes = update.body;
    co_return result;
}
