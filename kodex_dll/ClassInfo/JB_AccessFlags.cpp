/*
 * Prints an access-flag word as names in ascending bit order, a space after each, so 0x0011 gives
 * "public final ".
 */
#include "JB_AccessFlags.h"

namespace {
const char* const kFlagNames[16] = {
    "public", "private",   "protected", "static", "final",  "synchronized", "volatile", "transient",
    "native", "interface", "abstract",  "0x0800", "0x1000", "0x2000",       "0x4000",   "0x8000",
};
}

std::ostream& operator<<(std::ostream& out, const JB_AccessFlags& flags) {
    for (int bit = 0; bit < 16; ++bit) {
        if (flags.getValue() & (1u << bit)) out << kFlagNames[bit] << ' ';
    }
    return out;
}
