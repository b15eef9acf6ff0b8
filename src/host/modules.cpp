#include "modules.h"

#include <dlfcn.h>

void* Modules::symbol(const char* file, const char* symbol, QString& error)
{
    // A bare file name: the loader searches the run path of the object calling
    // dlopen, this executable's.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    void* address = dlsym(handle, symbol);
    if (!address)
        error = QString::fromLocal8Bit(dlerror());
    return address;
}
