/*
 * Runs a registered handler synchronously; an unknown name fails, and a found handler always
 * yields success.
 */
#include "commandregistry.h"

Status CommandRegistry::invoke(const QString& name) const
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd())
        return Status::failure(QStringLiteral("Command %1 not found").arg(name));
    it.value()();
    return {};
}
