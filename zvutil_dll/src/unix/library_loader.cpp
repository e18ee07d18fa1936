// Loading shared libraries "lib<name>.so" with the dynamic loader.
#include <dlfcn.h>
#include <stdio.h>

#include <string>

#include "boundary.h"
#include "ut_error.h"
#include "ut_library.h"

void* UT_LoadLibrary(const char* name) {
    return zvutil::atBoundary<void*>(nullptr, [&]() -> void* {
        std::string file = std::string("lib") + (name == nullptr ? "" : name) + ".so";
        void* handle = name == nullptr ? nullptr : dlopen(file.c_str(), RTLD_LAZY);
        if (handle != nullptr) return handle;
        // The loader's own text says why (missing file, bad symbol), which errno does not.
        std::string message = "Loading of library " + file + " failed";
        const char* why = dlerror();
        if (why != nullptr) {
            snprintf(ErrorMessage, sizeof ErrorMessage, "%s::%s", message.c_str(), why);
        } else {
            UT_ErrorHandler(message.c_str());
        }
        return nullptr;
    });
}

void* UT_GetFunction(void* handle, const char* symbol) {
    if (handle == nullptr || symbol == nullptr) return nullptr;
    return dlsym(handle, symbol);
}

void UT_UnloadLibrary(void* handle) {
    if (handle != nullptr) dlclose(handle);
}
