// The record-body writers of client libraries. Every value is checked before the first byte is
// written, so a refused record leaves the stream as it was.
#include <string.h>

#include "record_encoding.h"
#include "ut_records.h"
#include "ut_timing.h"

namespace {

// Characters that count towards a stored string, without its two-byte length: 0 for null, at most
// UT_STRING_MAX.
uint32_t stringLength(const char* text) {
    const size_t n = text == nullptr ? 0 : strlen(text);
    return (uint32_t)(n > UT_STRING_MAX ? UT_STRING_MAX : n);
}

}  // namespace

// Writes the same field order that Snap_Class reads. The method records themselves are not written
// here, just their number.
int UT_SnapWriteClass(unsigned char** cursor, int32_t classId, int64_t classKey, const char* name,
                      const char* secondText, int32_t numberOfMethods) {
    if (!zvutil::fitsUnsigned16(classId)) return zvutil::refuseValue("Class id", classId);
    if (!zvutil::fitsJShort(numberOfMethods)) return zvutil::refuseValue("JShort", numberOfMethods);
    unsigned char* p = zvutil::putUnsigned16(*cursor, (uint32_t)classId);
    p += UT_WriteJTime(p, classKey);
    p += UT_WriteString(p, name);
    p += UT_WriteString(p, secondText);
    p += UT_WriteJInt(p, 0);  // class_extra
    p += UT_WriteJShort(p, numberOfMethods);
    *cursor = p;
    return 1;
}

uint32_t UT_SnapGetWriteClassLength(const char* name, const char* secondText) {
    // The 20 covers the longest forms: 2 for the id, 8 for the key, 2 and 2 for the string
    // lengths, 4 for class_extra and 2 for the number of methods. This is an upper bound to
    // reserve; the cursor tells what was really used.
    return 20 + stringLength(name) + stringLength(secondText);
}

// Also serves Snap_Method::write, so the field order has to match the reading constructor of
// Snap_Method.
int UT_SnapWriteMethod(unsigned char** cursor, int32_t methodId, int32_t classId, const char* name,
                       const char* signature) {
    if (!zvutil::fitsJInt(methodId)) return zvutil::refuseValue("JInt", methodId);
    if (!zvutil::fitsUnsigned16(classId)) return zvutil::refuseValue("Class id", classId);
    unsigned char* p = *cursor;
    p += UT_WriteJInt(p, methodId);
    p = zvutil::putUnsigned16(p, (uint32_t)classId);
    p += UT_WriteString(p, name);
    p += UT_WriteString(p, signature);
    *cursor = p;
    return 1;
}

uint32_t UT_SnapGetWriteMethodLength(const char* name, const char* signature) {
    // At most 4 for the method id, 2 for the class id and 2 for each string length: "run" with
    // "()V" gives 16.
    return 10 + stringLength(name) + stringLength(signature);
}

// The method id leads the record so that a reader can find the method before it hands the rest to
// Snap_Method::addLine.
int UT_SnapWriteMethodLines(unsigned char** cursor, int32_t methodId, int32_t numberOfLines,
                            int32_t firstLine) {
    if (!zvutil::fitsJInt(methodId)) return zvutil::refuseValue("JInt", methodId);
    if (!zvutil::fitsJShort(numberOfLines)) return zvutil::refuseValue("JShort", numberOfLines);
    if (!zvutil::fitsJInt(firstLine)) return zvutil::refuseValue("JInt", firstLine);
    unsigned char* p = *cursor;
    p += UT_WriteJInt(p, methodId);
    p += UT_WriteJShort(p, numberOfLines);
    p += UT_WriteJInt(p, firstLine);
    *cursor = p;
    return 1;
}

uint32_t UT_SnapGetWriteMethodLinesLength(void) {
    // The longest forms again: 4 for the id, 2 for the number of lines, 4 for the first line.
    return 10;
}

int UT_SnapWriteTimes(unsigned char** cursor, int64_t start, int64_t clear, int64_t current) {
    unsigned char* p = *cursor;
    p += UT_WriteJTime(p, start);
    // A clear time of 0 means none was given, and the start time is stored in its place.
    p += UT_WriteJTime(p, clear == 0 ? start : clear);
    p += UT_WriteJTime(p, current);
    *cursor = p;
    return 1;
}

// The time is taken from the clock during the write, so the same arguments give different bytes at
// different moments. A value that does not fit a byte is refused before the name is written.
int UT_SnapWriteSnapshotBroad(unsigned char** cursor, const char* name, int32_t value) {
    if (!zvutil::fitsByte(value)) return zvutil::refuseValue("Byte", value);
    unsigned char* p = *cursor;
    p += UT_WriteString(p, name);
    *p++ = (unsigned char)value;
    p += UT_WriteJTime(p, UT_GetTimeMillisec());
    *cursor = p;
    return 1;
}

uint32_t UT_SnapGetWriteSnapshotBroadLength(const char* name) {
    // 2 for the string length, 1 for the value and up to 8 for the time.
    return 11 + stringLength(name);
}
