/* Compiles the public headers as C: a C client must be able to use libzvutil. */
#include "zvutil.h"

int zvutil_c_headers_check(void) {
    UT_RecursiveMutex m;
    UT_Regexp* r = UT_RegexpMakeExpr("java.*", 0);
    int matched = UT_RegexpMatch(r, "java/lang/Object");
    UT_RegexpDelRegexp(r);
    UT_MutexInit(&m);
    UT_MutexDestroy(&m);
    UT_SnapshotHeader header = {UT_SNAPSHOT_MAGIC, UT_SNAPSHOT_IDENTIFIER, 0, 0, 1, 1};
    int64_t now;
    UT_GetElapsedTime(&now);
    return matched + UT_Locked(UT_LOCK_ZORVAK) + UT_GetEndian() + (int)(now & 1) +
           UT_CheckMagicEndian(header.zorvak_magic);
}
