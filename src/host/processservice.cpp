#include "processservice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

ProcessService::ProcessService()
    : ProcessService([](const QString& program,
                        const QStringList& arguments) { return QProcess::startDetached(program, arguments); },
                     [] { QCoreApplication::quit(); })
{
}

ProcessService::ProcessService(Launcher launcher, Quitter quitter)
    : m_launch(std::move(launcher)), m_quit(std::move(quitter))
{
}

QString ProcessService::program()
{
#if defined(Q_OS_LINUX)
    // Inside an image the executable lives in a mount that ends with this
    // process; the image file itself is what starts the program again.
    const QString image = QString::fromLocal8Bit(qgetenv("APPIMAGE"));
    if (!image.isEmpty() && QFileInfo(image).isAbsolute() && QFileInfo(image).isFile())
        return image;
#endif
    return QCoreApplication::applicationFilePath();
}

QStringList ProcessService::arguments()
{
    return QCoreApplication::arguments().mid(1);
}

bool ProcessService::restart()
{
    if (!m_launch(program(), arguments()))
        return false;
    m_quit();
    return true;
}
