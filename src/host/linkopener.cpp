/*
 * Opens a link only once the permission set's link check passes, then hands it to the handler; a
 * missing handler, or one that returns false, yields a failure naming the URL.
 */
#include "linkopener.h"

#include "permissionset.h"

Status LinkOpener::open(const QUrl& url) const
{
    if (auto check = m_permissions.checkLink(url); !check)
        return check;
    if (!m_handler || !m_handler(url))
        return Status::failure(QStringLiteral("Failed to open url %1").arg(url.toString()));
    return {};
}

bool LinkOpener::opensExternally(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                 bool newWindowTarget)
{
    if (button != Qt::LeftButton)
        return false;
    // Alt or Meta held wins over Ctrl, Shift and a new-window target.
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    return newWindowTarget || (modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
}
