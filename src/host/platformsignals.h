#pragma once

#include <functional>

class QObject;

// Runs `onTerminate` on the event loop when the process is asked to end
// (SIGTERM, SIGINT, SIGHUP), so pending writes can be flushed first.
void handleTerminationSignals(QObject* owner, std::function<void()> onTerminate);
