#include "ui/frame/qtwindowcontrol.h"

std::optional<bool> QtWindowControl::isMaximized() const
{
    if (!m_window)
        return std::nullopt;
    // A window minimised from the maximised state keeps the maximised flag, but it
    // is not shown maximised: win_maximize must bring it back maximised, not restore it.
    return m_window->isMaximized() && !m_window->isMinimized();
}

void QtWindowControl::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void QtWindowControl::maximize()
{
    if (m_window)
        m_window->showMaximized();
}

void QtWindowControl::restore()
{
    if (m_window)
        m_window->showNormal();
}

void QtWindowControl::close()
{
    if (m_window)
        m_window->close();
}
