#pragma once

#include <QString>

// Fixed identity of the program, shared by the host, the about page and the
// per-user folders.
namespace Identity {
inline const QString productName = QStringLiteral("Zentora");
inline const QString version = QStringLiteral(ZENTORA_VERSION);
inline const QString fileVersion = QStringLiteral(ZENTORA_VERSION ".0");
inline const QString identifier = QStringLiteral("app.zentora.desktop");
inline const QString description = QStringLiteral("Zentora - AI Writing Workbench");
inline const QString company = QStringLiteral("zentora");
inline const QString fileDescription = QStringLiteral("Zentora");
} // namespace Identity
