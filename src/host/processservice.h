#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The process service: starts the program again with the same arguments and
// ends this process. Starting and quitting are replaceable so tests can
// watch a restart without one happening.
class ProcessService
{
public:
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    using Quitter = std::function<void()>;

    ProcessService();
    ProcessService(Launcher launcher, Quitter quitter);

    // Fails, and keeps the program running, when the new process cannot be started.
    bool restart();

    // What a restart starts: the program image when running from one
    // ($APPIMAGE), else this executable; with the current arguments.
    static QString program();
    static QStringList arguments();

private:
    Launcher m_launch;
    Quitter m_quit;
};
