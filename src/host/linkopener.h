#pragma once

#include <QUrl>

#include <functional>

#include "status.h"

class PermissionSet;

// Hands addresses to the system's default handler, within the link scope.
class LinkOpener
{
public:
    using Handler = std::function<bool(const QUrl&)>;

    LinkOpener(const PermissionSet& permissions, Handler handler)
        : m_permissions(permissions), m_handler(std::move(handler))
    {
    }

    Status open(const QUrl& url) const;

    // The click rules for a link in the interface: the primary button, a
    // new-window target or Ctrl or Shift held, and neither Alt nor Meta.
    static bool opensExternally(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                bool newWindowTarget);

private:
    const PermissionSet& m_permissions;
    Handler m_handler;
};
