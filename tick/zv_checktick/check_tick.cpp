/*
 * Turns the probe's yes or no into one fixed line, flushed before returning; the status never
 * depends on it.
 */
#include "check_tick.h"

#include "tick_counter_check.h"
#include "tick_counter_probe.h"

int checkTick(FILE* out, FILE* messages) {
    zvutil::TickCounterProbe probe;
    const bool available = zvutil::runTickCounterCheck(probe, messages);
    fputs(available ? "CPU tick counter available.\n" : "CPU tick counter unavailable.\n", out);
    fflush(out);
    return 0;
}
