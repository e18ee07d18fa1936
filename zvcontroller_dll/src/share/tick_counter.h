// The processor's cycle counter, read directly. Only valid where libzvutil's check found it readable
// from user mode on every processor (UT_GetSupportedTimings); elsewhere the read would trap.
#ifndef ZV_TICK_COUNTER_H
#define ZV_TICK_COUNTER_H

#include <stdint.h>

int64_t readTickCounter();

#endif
