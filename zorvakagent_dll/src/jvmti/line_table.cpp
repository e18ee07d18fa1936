#include "line_table.h"

#include "jvmpi.h"

void LineRange(const jvmtiLineNumberEntry* table, jint count, jint* first, jint* last) {
    *first = JVMPI_NO_LINE;
    *last = JVMPI_NO_LINE;
    for (jint i = 0; i < count; ++i) {
        jint line = table[i].line_number;
        if (*first == JVMPI_NO_LINE || line < *first) *first = line;
        if (*last == JVMPI_NO_LINE || line > *last) *last = line;
    }
}

// Tables are not sorted by location in every class file, so the best entry is searched, not bisected.
jint LineAt(const jvmtiLineNumberEntry* table, jint count, jlocation location) {
    if (location < 0) return JVMPI_NO_LINE;
    jint line = JVMPI_NO_LINE;
    jlocation best = -1;
    for (jint i = 0; i < count; ++i) {
        if (table[i].start_location <= location && table[i].start_location > best) {
            best = table[i].start_location;
            line = table[i].line_number;
        }
    }
    return line;
}
