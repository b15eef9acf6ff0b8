/*
 * Each call starts its own FrameWatch; the environment is read only once per process.
 */
#include "startupmarks.h"

#include <cstdio>

#include "framewatch.h"

bool StartupMarks::enabled()
{
    static const bool on = qEnvironmentVariableIsSet("ZENTORA_STARTUP_MARKS");
    return on;
}

void StartupMarks::afterNextFrame(QWidget* widget, const char* mark)
{
    if (!enabled() || !widget)
        return;
    auto* watch = new FrameWatch(widget);
    QObject::connect(watch, &FrameWatch::drawn, [mark] {
        // Flushed at once, so a reader on a pipe sees the mark when the frame is drawn.
        std::fprintf(stdout, "%s\n", mark);
        std::fflush(stdout);
    });
}
