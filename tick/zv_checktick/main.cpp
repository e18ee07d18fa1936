// zv_checktick: tells whether the processor's cycle counter can be read from user mode on every
// processor this process may run on. Takes no arguments; the answer is the one line it prints.
#include <stdio.h>

#include "check_tick.h"

int main() {
    return checkTick(stdout, stderr);
}
