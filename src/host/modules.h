#pragma once

#include <QString>

// The program's modules: parts built as shared objects of their own and
// loaded when first needed, so that the libraries they link (libgit2, libzip
// and what those pull in) cost nothing at start. A module is found like a
// linked library, through the executable's run path: the build tree's module
// folder, or the installed one beside the program's libraries; never the
// current folder. A module once loaded stays loaded.
namespace Modules {

// The address of `symbol` in the module file `file` ("libzentora-….so");
// nullptr with the loader's reason in `error` when either is missing.
void* symbol(const char* file, const char* symbol, QString& error);

} // namespace Modules
