#pragma once

#include <QHash>
#include <QString>

#include <functional>

#include "status.h"

// The named commands the interface may invoke on the host (the window
// commands). An unknown name answers "Command {name} not found".
class CommandRegistry
{
public:
    using Handler = std::function<void()>;

    void add(const QString& name, Handler handler) { m_handlers.insert(name, std::move(handler)); }
    bool contains(const QString& name) const { return m_handlers.contains(name); }
    Status invoke(const QString& name) const;

private:
    QHash<QString, Handler> m_handlers;
};
