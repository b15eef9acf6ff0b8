#pragma once

#include <QString>

// A fresh identifier: `prefix` ("w" books, "s" conversations, "u"/"a"
// messages), the current time in milliseconds in base 36, then four random
// base-36 characters.
QString makeId(const QString& prefix);
