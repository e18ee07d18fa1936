/*
 * Works out the store's path on the first call and keeps it in a static buffer, to which later
 * calls return the same pointer. Each candidate location of the library goes through storeBeside,
 * which fills that buffer. A failed search is remembered as an empty buffer and not repeated.
 */
#include "settings_store_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ut_file.h"
#include "ut_machine.h"

namespace zvutil {
namespace {

char storePath[1024];
bool computed = false;

bool storeBeside(const char* library) {
    const char* slash = strrchr(library, '/');
    if (slash == nullptr) return false;
    // "/opt/z/lib/libzvutil.so" gives "/opt/z/lib/../.registry"; a result too long for the buffer
    // counts as failure.
    const int n = snprintf(storePath, sizeof storePath, "%.*s/../.registry", (int)(slash - library), library);
    return n > 0 && (size_t)n < sizeof storePath;
}

}  // namespace

const char* settingsStorePath() {
    if (computed) return storePath[0] != '\0' ? storePath : nullptr;
    computed = true;
    storePath[0] = '\0';
    const char* found = UT_FindFile("LD_LIBRARY_PATH", "libzvutil.so");
    if (found != nullptr && storeBeside(found)) return storePath;
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&UT_GetRegistryValue), &self) != 0 && self.dli_fname != nullptr) {
        // A library opened by a relative path is named so; the store must not move with the current
        // directory.
        char resolved[PATH_MAX];
        const char* library = realpath(self.dli_fname, resolved) != nullptr ? resolved : self.dli_fname;
        if (storeBeside(library)) return storePath;
    }
    // A failed storeBeside can leave a truncated path behind, which later calls would return as
    // valid.
    storePath[0] = '\0';
    return nullptr;
}

}  // namespace zvutil
