/*
 * Switches the main window into and out of zen mode: enter saves the window states and the normal
 * geometry, and leave puts them back. A call made while already in the requested mode does
 * nothing.
 */
#include "ui/frame/zenmode.h"

#include "ui/frame/framebody.h"
#include "ui/frame/mainwindow.h"
#include "ui/frame/statusbar.h"

ZenMode::ZenMode(MainWindow& window, FrameBody& body) : QObject(&window), m_window(window), m_body(body) {}

void ZenMode::enter()
{
    if (m_active)
        return;
    m_active = true;
    m_states = m_window.windowState();
    m_geometry = m_window.normalGeometry().isValid() ? m_window.normalGeometry() : m_window.geometry();
    m_body.setZen(true);
    m_window.statusBar()->hide();
    m_window.setWindowState((m_states & ~(Qt::WindowMinimized)) | Qt::WindowFullScreen);
    Q_EMIT toggled(true);
}

void ZenMode::leave()
{
    if (!m_active)
        return;
    m_active = false;
    m_window.setWindowState(m_states);
    // A maximised or full-screen earlier state sets its own size, so the saved geometry is
    // reapplied only to a normal window.
    if (!(m_states & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_window.setGeometry(m_geometry);
    m_window.statusBar()->show();
    m_body.setZen(false);
    Q_EMIT toggled(false);
}
