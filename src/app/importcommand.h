#pragma once

#include <QStringList>

// `zentora import --book DIR [--into FOLDER] [--encoding NAME] FILE...`: the
// import without a window, for scripts. Prints the files it wrote, one a
// line, and exits 0; otherwise prints one line saying what went wrong, exits
// non-zero and leaves the book as it was.
bool isImportCommand(const QStringList& args);
int runImportCommand(int argc, char** argv);
