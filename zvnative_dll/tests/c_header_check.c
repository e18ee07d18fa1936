/* Compiled as C only: the public header is usable from C. */
#include "zvnative.h"

int zvnative_c_header_check(void) {
    return heapSectionConvertEndian(0, 0);
}
