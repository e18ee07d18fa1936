/*
 * Holds the run information record: six owned texts with numbers between them. The constructor
 * reads the fields in stream order, and write puts them back in the same order, so a change to one
 * has to be made in both and in getWriteLength. The destructor frees the texts.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "record_encoding.h"
#include "ut_snap_classes.h"

namespace {

// The returned text belongs to the caller and is released with free; the cursor moves past the
// stored string.
char* readText(const unsigned char** cursor, int swap) {
    int n;
    char* text = UT_ConvertString(*cursor, swap, &n);
    *cursor += n;
    return text;
}

// Stored size of a text: a two-byte length and the characters, cut at UT_STRING_MAX. Null counts
// as empty, so it takes 2 bytes and "abc" takes 5.
uint32_t textLength(const char* text) {
    const size_t n = text == nullptr ? 0 : strlen(text);
    return 2 + (uint32_t)(n > UT_STRING_MAX ? UT_STRING_MAX : n);
}

// Passing null for %s is undefined in printf, so a missing text gets a visible placeholder.
const char* shown(const char* text) {
    return text != nullptr ? text : "(null)";
}

}  // namespace

Snap_RunInfo::Snap_RunInfo()
    : version(nullptr),
      run_extra32(0),
      locale(nullptr),
      name(nullptr),
      speed(0),
      os(nullptr),
      os_version(0),
      machine(nullptr),
      date(0),
      run_extra16(0),
      application(nullptr) {}

// Delegating first sets the texts to null before anything is read from the stream.
Snap_RunInfo::Snap_RunInfo(const unsigned char** cursor, int swap) : Snap_RunInfo() {
    int n;
    version = readText(cursor, swap);
    run_extra32 = UT_ConvertU4(*cursor, swap);
    *cursor += 4;
    locale = readText(cursor, swap);
    name = readText(cursor, swap);
    speed = UT_ConvertU4(*cursor, swap);
    *cursor += 4;
    os = readText(cursor, swap);
    os_version = UT_ConvertU1(*cursor);
    *cursor += 1;
    machine = readText(cursor, swap);
    date = UT_ConvertJTime(*cursor, swap, &n);
    *cursor += n;
    run_extra16 = UT_ConvertU2(*cursor, swap);
    *cursor += 2;
    application = readText(cursor, swap);
}

Snap_RunInfo::~Snap_RunInfo() {
    free(version);
    free(locale);
    free(name);
    free(os);
    free(machine);
    free(application);
}

// Nothing here is refused, as the numbers are written at their full width; the cursor moves once
// the whole body is out.
int Snap_RunInfo::write(unsigned char** cursor) const {
    unsigned char* p = *cursor;
    p += UT_WriteString(p, version);
    p = zvutil::putUnsigned32(p, run_extra32);
    p += UT_WriteString(p, locale);
    p += UT_WriteString(p, name);
    p = zvutil::putUnsigned32(p, speed);
    p += UT_WriteString(p, os);
    *p++ = os_version;
    p += UT_WriteString(p, machine);
    p += UT_WriteJTime(p, date);
    p = zvutil::putUnsigned16(p, run_extra16);
    p += UT_WriteString(p, application);
    *cursor = p;
    return 1;
}

uint32_t Snap_RunInfo::getWriteLength() const {
    // A time takes 4 bytes up to 2147483647 and 8 from 2147483648 on, because the top bit of the
    // first word marks the long form. With a short date and six null texts the sum is 12 for the
    // texts and 15 for the numbers, 27 in all.
    const uint32_t dateLength = date > INT32_MAX ? 8 : 4;
    return textLength(version) + 4 + textLength(locale) + textLength(name) + 4 + textLength(os) + 1 +
           textLength(machine) + dateLength + 2 + textLength(application);
}

void Snap_RunInfo::print() const {
    printf("version=%s locale=%s name=%s speed=%u os=%s os_version=%u machine=%s date=%u application=%s\n",
           shown(version), shown(locale), shown(name), speed, shown(os), os_version, shown(machine),
           (uint32_t)date, shown(application));
    fflush(stdout);
}
