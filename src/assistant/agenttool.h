#pragma once

#include <QList>
#include <QString>

#include <functional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "host/status.h"

// A tool the model may call: its name, the description and parameter schema
// sent to the model as they stand, and the operation. The operation takes the
// parsed arguments (any JSON value; it checks them itself) and returns the
// text for the model, or fails with a message.
struct AgentTool
{
    QString name;
    QString description;
    nlohmann::ordered_json parameters;
    std::function<QCoro::Task<Result<QString>>(nlohmann::ordered_json)> execute;
};

// Tools in the order they are offered to the model.
using AgentTools = QList<AgentTool>;
