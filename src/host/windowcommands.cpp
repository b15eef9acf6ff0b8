/*
 * Binds the three window command names to a WindowControl, with maximise acting as a toggle.
 */
#include "windowcommands.h"

#include <QString>

#include "commandregistry.h"

void toggleMaximized(WindowControl& window)
{
    // An unknown state counts as not maximised, so the window is then maximised.
    if (window.isMaximized().value_or(false))
        window.restore();
    else
        window.maximize();
}

void registerWindowCommands(CommandRegistry& registry, WindowControl& window)
{
    // Each lambda holds the window by reference, so the window must outlive these registered
    // commands.
    registry.add(QStringLiteral("win_minimize"), [&window] { window.minimize(); });
    registry.add(QStringLiteral("win_maximize"), [&window] { toggleMaximized(window); });
    registry.add(QStringLiteral("win_close"), [&window] { window.close(); });
}
