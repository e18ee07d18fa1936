// The whole of zv_checktick: the cycle-counter check, its failures on the error stream and one answer
// line on the output stream. Shared by the program's main and its tests; one run at a time.
#ifndef ZV_CHECKTICK_CHECK_TICK_H
#define ZV_CHECKTICK_CHECK_TICK_H

#include <stdio.h>

// Prints "CPU tick counter available.\n" or "CPU tick counter unavailable.\n" to out; returns the
// program's exit status, which is always 0.
int checkTick(FILE* out, FILE* messages);

#endif
