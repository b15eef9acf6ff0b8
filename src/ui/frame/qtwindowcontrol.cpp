#include "ui/frame/qtwindowcontrol.h"

std::optional<bool> QtWindowControl::isMaximized() const
{
    if (!m_window)
        return std::nullopt;
    return m_window->isMaximized();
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
