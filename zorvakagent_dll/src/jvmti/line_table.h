// Line numbers from JVMTI line tables: a method's line range and the line of a code location.
// Pure functions over a table the caller owns; any thread.
#ifndef ZV_LINE_TABLE_H
#define ZV_LINE_TABLE_H

#include <jvmti.h>

// Smallest and largest line of the table; both JVMPI_NO_LINE for an empty table.
void LineRange(const jvmtiLineNumberEntry* table, jint count, jint* first, jint* last);

// The line of the entry with the greatest start not beyond the location; JVMPI_NO_LINE when none
// (a native frame has location -1).
jint LineAt(const jvmtiLineNumberEntry* table, jint count, jlocation location);

#endif
