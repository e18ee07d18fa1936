/* Machine information, the settings store and child processes.
   The settings store is the text file ".registry" in the parent of the directory that holds
   libzvutil.so; one line per setting, the key path, a bar and the value, each byte of the line moved
   by a fixed amount. Its path and the line buffer are shared without a lock: callers use the store
   from one thread at a time. UT_GetComputerInfo and UT_Spawn may be called from any thread. */
#ifndef UT_MACHINE_H
#define UT_MACHINE_H

#include <stdint.h>
#include <stdio.h>

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

typedef struct UT_ComputerInfo {
    char* hostName;           /* empty when it cannot be had */
    char* machine;            /* the hardware name; "Unknown" when it cannot be had */
    char* operatingSystem;    /* the system name; "Unknown" when it cannot be had */
    char* reserved;           /* null */
    int32_t release;          /* the release's leading number; 0 when unknown */
    uint64_t clockRate;       /* Hz (UT_GetClockRate) */
    char* locale;             /* the character-type locale of the environment, or "en.8859_1" */
    int32_t supportedTimings; /* UT_GetSupportedTimings */
} UT_ComputerInfo;

/* Fills info and returns it; the texts are new copies, the caller's to free. */
ZVUTIL_EXPORT UT_ComputerInfo* UT_GetComputerInfo(UT_ComputerInfo* info);

/* Runs argv[0] with argv as a child process and waits for it; 1 when it ran and was waited for, with
   its exit status in *status (255 when the program could not be run, 128 + n when signal n ended
   it); 0 when it could not be started or waited for. */
ZVUTIL_EXPORT int UT_Spawn(char* const argv[], int* status);

/* Roots of key paths. */
enum { UT_REGISTRY_LOCAL_MACHINE = 1, UT_REGISTRY_CURRENT_USER = 2, UT_REGISTRY_CLASSES_ROOT = 3 };

/* The value of the last line of the key path root\key[\valueName], copied into buffer (at most size - 1
   bytes, terminated); 1 when it is not empty (and, with exact set, when its length plus 1 is size).
   0 when the store cannot be read or holds no such line. */
ZVUTIL_EXPORT int UT_GetRegistryValue(int root, const char* key, const char* valueName, char* buffer,
                                      int size, int exact);
/* Replaces every line of that key path by one with the new value; 1 when it was written. Refused (0)
   for a root other than 1 to 3, a key path holding '|', or a line that could not be read back (a byte
   the substitution would turn into a line end or NUL, or a line longer than the reader's 4999 bytes).
   Ends the process with status 1 when the store can be neither rewritten nor created. */
ZVUTIL_EXPORT int UT_SetRegistryValue(int root, const char* key, const char* valueName, const char* value);
/* Opens the store with the mode into *stream; 1 on success. */
ZVUTIL_EXPORT int OpenFakeRegistryFile(FILE** stream, const char* mode);
/* The lookup and removal steps, by whole key path: the last value of the key path (as above), and
   rewriting the store without the key path's lines (1; 1 also when there is no store). */
ZVUTIL_EXPORT int RegQueryValueEx(const char* keyPath, char* buffer, int size, int exact);
ZVUTIL_EXPORT int RegDeleteValueEx(const char* keyPath);

ZVUTIL_END_DECLS

#endif
