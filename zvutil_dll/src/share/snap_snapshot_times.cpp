/*
 * Holds the three times of a snapshot and reads, writes and prints them in one fixed order: start,
 * clear, current. The stored times vary in length, so the cursor moves by the length each
 * conversion reports.
 */
#include <stdio.h>

#include "ut_snap_classes.h"

Snap_SnapshotTimes::Snap_SnapshotTimes() : vmStartTime(0), clearTime(0), currentTime(0) {}

Snap_SnapshotTimes::Snap_SnapshotTimes(const unsigned char** cursor, int swap) : Snap_SnapshotTimes() {
    int n;
    vmStartTime = UT_ConvertJTime(*cursor, swap, &n);
    *cursor += n;
    clearTime = UT_ConvertJTime(*cursor, swap, &n);
    *cursor += n;
    currentTime = UT_ConvertJTime(*cursor, swap, &n);
    *cursor += n;
}

Snap_SnapshotTimes::~Snap_SnapshotTimes() {}

int Snap_SnapshotTimes::write(unsigned char** cursor) const {
    unsigned char* p = *cursor;
    p += UT_WriteJTime(p, vmStartTime);
    p += UT_WriteJTime(p, clearTime);
    p += UT_WriteJTime(p, currentTime);
    *cursor = p;
    return 1;
}

uint32_t Snap_SnapshotTimes::getWriteLength() const {
    // Room for three times in their long form of 8 bytes. Short times take 4, so write may use
    // less, down to 12 bytes.
    return 24;
}

void Snap_SnapshotTimes::print() const {
    printf("vmStartTime=%u clearTime=%u currentTime=%u\n", (uint32_t)vmStartTime, (uint32_t)clearTime,
           (uint32_t)currentTime);
    fflush(stdout);
}
