#pragma once

#include <QStringList>

// `zentora export --book DIR --format txt|epub|docx|md|zip --out FILE
// [--encoding utf-8|utf-8-bom|gb18030] [--layout] [--volume NAME]`: exports a
// book in reading order without opening a window.

// Whether the arguments (argv with the program first) ask for the export command.
bool isExportCommand(const QStringList& args);
// Runs it: 0 on success; otherwise one line on standard error saying what
// went wrong, a non-zero status and no file written.
int runExportCommand(const QStringList& args);
