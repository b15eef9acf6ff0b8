#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "host/status.h"

// Handing a verified download to the system. Each operating system has its
// own implementation file; only bytes whose signature was checked arrive here.
namespace PlatformInstall {

// Ends the process after a Windows installer was started; tests replace it.
using ExitHook = std::function<void(int)>;

// Whether this installation can update itself at all; asked before anything
// is downloaded.
Status preflight();

// Installs the verified bytes. On Windows this starts the installer and ends
// the program through `exitProcess`; on Linux it replaces the program image
// and returns, leaving the restart to the caller.
Status install(const QByteArray& verified, const QString& installMode, const ExitHook& exitProcess);

} // namespace PlatformInstall
