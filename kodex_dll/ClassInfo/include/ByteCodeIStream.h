// A read position over a JB_ByteCodeBuffer: the big-endian reader of class files. Made on the stack
// over bytes it does not own. Every read advances the position first and then applies the bounds rule
// to the old position, so after a failure the position is past the failed item. Unguarded (one thread).
#ifndef KODEX_BYTE_CODE_ISTREAM_H
#define KODEX_BYTE_CODE_ISTREAM_H

#include <stdint.h>

#include "JB_ByteCodeBuffer.h"
#include "kodex_export.h"

class KODEX_EXPORT ByteCodeIStream : public JB_ByteCodeBuffer {
  public:
    ByteCodeIStream(long length, char* bytes) : JB_ByteCodeBuffer(length, bytes, false), position(0) {}
    ~ByteCodeIStream() override;

    uint8_t getu1byte() { return u1byte(advance(1)); }
    uint16_t getu2bytes() { return u2bytes(advance(2)); }
    uint32_t getu4bytes() { return u4bytes(advance(4)); }
    int8_t gets1byte() { return s1byte(advance(1)); }
    int16_t gets2bytes() { return s2bytes(advance(2)); }
    int32_t gets4bytes() { return s4bytes(advance(4)); }
    // The next n bytes, skipped; checks only that the new position does not pass the end (n >= 0).
    // getsNbytes(0) at the end gives the end pointer. Null after a failed check.
    char* getsNbytes(long n);

    long getPosition() const { return position; }
    void setPosition(long p) { position = static_cast<int32_t>(p); }

  private:
    // Moves the position by k and returns the old one; the position saturates instead of overflowing.
    long advance(long k) {
        long old = position;
        position = k > INT32_MAX - old ? INT32_MAX : static_cast<int32_t>(old + k);
        return old;
    }
    int32_t position;
};

#endif
