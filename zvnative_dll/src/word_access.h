// Loads and stores of machine-order words at any address. Sections of a mapped snapshot sit wherever
// their entry puts them, so nothing here assumes alignment; the compiler turns these into plain moves.
#ifndef ZVNATIVE_WORD_ACCESS_H
#define ZVNATIVE_WORD_ACCESS_H

#include <stdint.h>
#include <string.h>

namespace zvnative {

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(uint8_t* p, uint16_t v) {
    memcpy(p, &v, sizeof v);
}

inline void store32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, sizeof v);
}

inline void swap16At(uint8_t* p) {
    store16(p, __builtin_bswap16(load16(p)));
}

inline void swap32At(uint8_t* p) {
    store32(p, __builtin_bswap32(load32(p)));
}

}  // namespace zvnative

#endif
