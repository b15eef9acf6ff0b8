#pragma once

#include <optional>

class CommandRegistry;

// What the window commands need from the window. The widget layer implements
// it over the real main window; every request may be refused silently.
class WindowControl
{
public:
    virtual ~WindowControl() = default;
    // nullopt when the window cannot tell.
    virtual std::optional<bool> isMaximized() const = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual void close() = 0;
};

// win_maximize: restore a maximised window, maximise anything else (an
// unanswered question counts as "not maximised").
void toggleMaximized(WindowControl& window);

// Registers win_minimize, win_maximize and win_close against `window`.
void registerWindowCommands(CommandRegistry& registry, WindowControl& window);
