// A write position over a caller's byte array: the big-endian writer of class files. It never grows;
// the caller sizes the array beforehand (getWriteLength()). Writing past the end is a failed check.
// Unguarded (one thread).
#ifndef KODEX_BYTE_CODE_OSTREAM_H
#define KODEX_BYTE_CODE_OSTREAM_H

#include <stdint.h>

#include "JB_ByteCodeBuffer.h"
#include "kodex_export.h"

class KODEX_EXPORT ByteCodeOStream : public JB_ByteCodeBuffer {
  public:
    ByteCodeOStream(long length, char* bytes) : JB_ByteCodeBuffer(length, bytes, false), position(0) {}
    ~ByteCodeOStream() override;

    void putu1byte(uint8_t v) { writeu1byte(advance(1), v); }
    void putu2bytes(uint16_t v) { writeu2bytes(advance(2), v); }
    void putu4bytes(uint32_t v) { writeu4bytes(advance(4), v); }
    void putuNbytes(long n, const char* src) { writeuNbytes(advance(n < 0 ? 0 : n), n, src); }

    long getPosition() const { return position; }
    void setPosition(long p) { position = static_cast<int32_t>(p); }

  private:
    long advance(long k) {
        long old = position;
        position = k > INT32_MAX - old ? INT32_MAX : static_cast<int32_t>(old + k);
        return old;
    }
    int32_t position;
};

#endif
