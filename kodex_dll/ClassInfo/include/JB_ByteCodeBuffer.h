// A bounds-checked view of a byte array with big-endian accessors at explicit offsets; the base of the
// streams and of every object that keeps a view of the bytes it was parsed from. Owns its bytes only
// when built with copy. An access outside the bytes is a failed check (recovery_point.h): with a recovery
// point armed it jumps; with none (a direct call) it records the failure and reads 0 / writes nothing.
// Unguarded (one thread).
#ifndef KODEX_JB_BYTE_CODE_BUFFER_H
#define KODEX_JB_BYTE_CODE_BUFFER_H

#include <stdint.h>

#include <iosfwd>

#include "Finalizable.h"
#include "kodex_export.h"
#include "recovery_point.h"

class ByteCodeIStream;

class KODEX_EXPORT JB_ByteCodeBuffer : public Finalizable {
  public:
    JB_ByteCodeBuffer() : owns(false), buflen(0), buffer(nullptr) {}
    // A zero length, a null bytes or a length past 2^31-1 fails without a message (the buffer stays empty).
    JB_ByteCodeBuffer(long length, char* bytes, bool copy);
    virtual ~JB_ByteCodeBuffer();
    void initialize() override;
    void finalize() override;
    void initialize0() {
        owns = false;
        buflen = 0;
        buffer = nullptr;
    }
    void finalize0();

    uint8_t u1byte(long off) const {
        if (off < 0 || off >= buflen) return static_cast<uint8_t>(outOfRange());
        return static_cast<uint8_t>(buffer[off]);
    }
    uint16_t u2bytes(long off) const {
        if (off < 0 || off + 2 > buflen) return static_cast<uint16_t>(outOfRange());
        return static_cast<uint16_t>((byteAt(off) << 8) | byteAt(off + 1));
    }
    uint32_t u4bytes(long off) const {
        if (off < 0 || off + 4 > buflen) return outOfRange4();
        return (byteAt(off) << 24) | (byteAt(off + 1) << 16) | (byteAt(off + 2) << 8) | byteAt(off + 3);
    }
    int8_t s1byte(long off) const { return static_cast<int8_t>(u1byte(off)); }
    int16_t s2bytes(long off) const { return static_cast<int16_t>(u2bytes(off)); }
    int32_t s4bytes(long off) const { return static_cast<int32_t>(u4bytes(off)); }
    // Pointer to the byte at off (0 <= off < buflen); null after a failed check.
    char* uNbytes(long off) const;
    char* sNbytes(long off) const { return uNbytes(off); }

    void writeu1byte(long off, uint8_t v);
    void writeu2bytes(long off, uint16_t v);
    void writeu4bytes(long off, uint32_t v);
    void writes1byte(long off, int8_t v) { writeu1byte(off, static_cast<uint8_t>(v)); }
    void writes2bytes(long off, int16_t v) { writeu2bytes(off, static_cast<uint16_t>(v)); }
    void writes4bytes(long off, int32_t v) { writeu4bytes(off, static_cast<uint32_t>(v)); }
    void writeuNbytes(long off, long n, const char* src);  // n >= 0; n == 0 copies nothing
    void writesNbytes(long off, long n, const char* src) { writeuNbytes(off, n, src); }

    char* getBuffer() const { return buffer; }
    long getBufferLength() const { return buflen; }

    // Bracket the parsing of an object from stream: afterwards this buffer views the bytes consumed.
    void mark(const ByteCodeIStream& stream);
    void unmark(const ByteCodeIStream& stream);

    void hexdump(std::ostream& out) const;
    void decdump(std::ostream& out) const;

    JB_ByteCodeBuffer(const JB_ByteCodeBuffer&) = delete;
    JB_ByteCodeBuffer& operator=(const JB_ByteCodeBuffer&) = delete;

  protected:
    uint32_t byteAt(long off) const { return static_cast<unsigned char>(buffer[off]); }
    static uint32_t outOfRange();   // fails without a message, gives 0
    static uint32_t outOfRange4();  // fails "offset >= 0 && offset + 4 <= buflen", gives 0
    void dump(std::ostream& out, bool hex) const;

    bool owns;
    int32_t buflen;
    char* buffer;
};

#endif
