/*
 * Holds one method record, with its name and signature as owned texts, and moves it between stream
 * and memory. The method body and its line information are separate records: the constructor and
 * write handle the first, addLine and writeLines the second. Both writers go through the same
 * checked functions that client libraries call.
 */
#include <stdlib.h>
#include <string.h>

#include "owned_text.h"
#include "record_encoding.h"
#include "ut_snap_classes.h"

Snap_Method::Snap_Method() {
    init();
}

Snap_Method::Snap_Method(const unsigned char** cursor, int swap) {
    init();
    int n;
    id = UT_ConvertJInt(*cursor, swap, &n);
    *cursor += n;
    classId = UT_ConvertU2(*cursor, swap);
    *cursor += 2;
    name = UT_ConvertString(*cursor, swap, &n);
    *cursor += n;
    signature = UT_ConvertString(*cursor, swap, &n);
    *cursor += n;
}

Snap_Method::~Snap_Method() {
    free(name);
    free(signature);
}

int Snap_Method::write(unsigned char** cursor) const {
    return UT_SnapWriteMethod(cursor, id, classId, name, signature);
}

// Reads a line record from behind its method id. writeLines puts that id first, so the caller must
// have read it already and moved the cursor past it.
void Snap_Method::addLine(const unsigned char** cursor, int swap) {
    int n;
    numberOfLines = (int16_t)UT_ConvertJShort(*cursor, &n);
    *cursor += n;
    firstLine = UT_ConvertJInt(*cursor, swap, &n);
    *cursor += n;
}

int Snap_Method::writeLines(unsigned char** cursor) const {
    return UT_SnapWriteMethodLines(cursor, id, numberOfLines, firstLine);
}

Snap_Method* Snap_Method::clone() const {
    Snap_Method* method = zvutil::newRecord<Snap_Method>();
    method->copy(*this);
    return method;
}

void Snap_Method::copy(const Snap_Method& other) {
    if (&other == this) return;
    free(name);
    free(signature);
    // init only overwrites the pointers, so the old texts have to be freed before it.
    init();
    name = zvutil::copyText(other.name);
    signature = zvutil::copyText(other.signature);
    // The class pointer is borrowed from the source; Snap_Class::copy replaces it with the new
    // owner. id and classId stay 0 until Snap_Class::setId numbers the copy.
    snapClass = other.snapClass;
    numberOfLines = other.numberOfLines;
    firstLine = other.firstLine;
}

void Snap_Method::init() {
    id = 0;
    classId = 0;
    name = nullptr;
    signature = nullptr;
    snapClass = nullptr;
    numberOfLines = 0;
    firstLine = 0;
}
