#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// Command-line options of the program.
struct StartOptions
{
    QString screenshot; // write a PNG of the main window here and exit
    QSize size;         // window size for the screenshot
    QString book;       // open this folder as the active book
    QString view;       // show this view
    QString error;      // a malformed option
};

// Reads the options without needing an application object, so the platform
// can be chosen before one exists.
StartOptions parseStartOptions(const QStringList& args);
