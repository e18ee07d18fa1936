// Where the settings store lies: beside the directory of libzvutil.so, found along LD_LIBRARY_PATH or,
// when that does not lead to it (a library loaded by its path), through the loader's record of the
// library itself. Computed once; unguarded like the rest of the store.
#ifndef ZVUTIL_SETTINGS_STORE_PATH_H
#define ZVUTIL_SETTINGS_STORE_PATH_H

namespace zvutil {

// "<library directory>/../.registry", or null when it cannot be found.
const char* settingsStorePath();

}  // namespace zvutil

#endif
