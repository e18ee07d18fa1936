/* Files and search paths. UT_FindFile and UT_ReadFileLine answer in static buffers shared without
   locks; callers copy the result or use them from one thread at a time. */
#ifndef UT_FILE_H
#define UT_FILE_H

#include <stddef.h>
#include <stdio.h>

#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

#define UT_FIND_FILE_BUFFER_SIZE 1024
#define UT_READ_LINE_BUFFER_SIZE 5000

/* First <dir>/<file> along the colon-separated list in env var that is a regular file (relative
   directories taken from the current one), else <current directory>/<file> when that is one (an
   absolute file name as it stands), else null; null when env var is unset. Static buffer; a path
   that does not fit is skipped. */
ZVUTIL_EXPORT char* UT_FindFile(const char* envVar, const char* fileName);
/* The directory part of UT_FindFile's answer (static buffer), or null. */
ZVUTIL_EXPORT char* UT_FindExePath(const char* envVar, const char* fileName);
/* The directory of an executable program as a new string, or null. */
ZVUTIL_EXPORT char* UT_FindExeHome(const char* program, const char* baseDir);
ZVUTIL_EXPORT int UT_IsFile(const char* path);
ZVUTIL_EXPORT int UT_IsDirectory(const char* path);
ZVUTIL_EXPORT int UT_IsExecutable(const char* path);
/* The next significant line (not "//...", not empty or only spaces) without its line end; null at
   the end. Static buffer; a longer line is cut at the buffer and the rest of it skipped. */
ZVUTIL_EXPORT char* UT_ReadFileLine(FILE* file);
/* Creates a new file "ZVR..." exclusively with mode 0600 in dir (null: the current directory) and
   copies its name into dest (size bytes). Returns dest; dest is the empty text on failure. */
ZVUTIL_EXPORT char* UT_GetTempFileName(const char* dir, char* dest, size_t size);
/* Path of the first executable java, as a new string, or null: <home>/bin/java along
   ZORVAK_USER_JAVA_HOME, then JAVA_HOME, then java along PATH. */
ZVUTIL_EXPORT char* UT_GetJava2Path(void);

ZVUTIL_END_DECLS

#endif
