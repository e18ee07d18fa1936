// Bounds-checked big-endian byte view.
#include "JB_ByteCodeBuffer.h"

#include <stdint.h>
#include <string.h>

#include <iomanip>
#include <new>
#include <ostream>

#include "ByteCodeIStream.h"

// The members start out as an empty buffer, and refused arguments leave it that way. The length
// must fit int32_t because buflen is stored in that type.
JB_ByteCodeBuffer::JB_ByteCodeBuffer(long length, char* bytes, bool copy)
    : owns(false), buflen(0), buffer(nullptr) {
    if (length <= 0 || length > INT32_MAX || bytes == nullptr) {
        kodex::failSilently();
        return;
    }
    if (!copy) {
        // Without a copy the bytes are only borrowed, so the caller must keep them alive as long
        // as this view is used.
        buffer = bytes;
        buflen = static_cast<int32_t>(length);
        return;
    }
    char* own = new (std::nothrow) char[length];
    if (own == nullptr) {
        kodex::failSilently();
        return;
    }
    memcpy(own, bytes, static_cast<size_t>(length));
    buffer = own;
    buflen = static_cast<int32_t>(length);
    owns = true;
}

JB_ByteCodeBuffer::~JB_ByteCodeBuffer() {
    finalize0();
}

void JB_ByteCodeBuffer::initialize() {
    initialize0();
}

void JB_ByteCodeBuffer::finalize() {
    finalize0();
    // Clearing these stops the destructor's finalize0 from freeing the same block again.
    owns = false;
    buffer = nullptr;
}

void JB_ByteCodeBuffer::finalize0() {
    if (owns && buffer != nullptr) delete[] buffer;
}

uint32_t JB_ByteCodeBuffer::outOfRange() {
    kodex::failSilently();
    return 0;
}

uint32_t JB_ByteCodeBuffer::outOfRange4() {
    kodex::checkFailed("offset >= 0 && offset + 4 <= buflen", __FILE__, __LINE__);
    return 0;
}

// Only the first byte is checked against the end, so a caller that uses several bytes must check
// their extent itself.
char* JB_ByteCodeBuffer::uNbytes(long off) const {
    if (off < 0 || off >= buflen) {
        kodex::failSilently();
        return nullptr;
    }
    return buffer + off;
}

void JB_ByteCodeBuffer::writeu1byte(long off, uint8_t v) {
    if (off < 0 || off >= buflen) {
        kodex::failSilently();
        return;
    }
    buffer[off] = static_cast<char>(v);
}

void JB_ByteCodeBuffer::writeu2bytes(long off, uint16_t v) {
    // The whole value must fit: in a 10-byte buffer the last accepted offset is 8, or 6 for four
    // bytes.
    if (off < 0 || off + 2 > buflen) {
        kodex::failSilently();
        return;
    }
    buffer[off] = static_cast<char>(v >> 8);
    buffer[off + 1] = static_cast<char>(v);
}

void JB_ByteCodeBuffer::writeu4bytes(long off, uint32_t v) {
    if (off < 0 || off + 4 > buflen) {
        kodex::failSilently();
        return;
    }
    buffer[off] = static_cast<char>(v >> 24);
    buffer[off + 1] = static_cast<char>(v >> 16);
    buffer[off + 2] = static_cast<char>(v >> 8);
    buffer[off + 3] = static_cast<char>(v);
}

void JB_ByteCodeBuffer::writeuNbytes(long off, long n, const char* src) {
    // Comparing n with buflen - off avoids an overflow in off + n. With buflen 10 and off 8, n may
    // be at most 2; off 10 is accepted only with n 0.
    if (n < 0 || off < 0 || off > buflen || n > buflen - off || (n != 0 && src == nullptr)) {
        kodex::failSilently();
        return;
    }
    // memmove allows src to lie inside this same buffer.
    if (n != 0) memmove(buffer + off, src, static_cast<size_t>(n));
}

// Starts a view at the stream's current position whose length isn't known yet. Until unmark,
// buflen is zero or negative, so the offset checks refuse access. Marking at 40 stores -40; if the
// stream then stands at 100, unmark sets the length to 60.
void JB_ByteCodeBuffer::mark(const ByteCodeIStream& stream) {
    long start = stream.getPosition();
    if (start < 0 || start >= stream.getBufferLength()) {
        kodex::failSilently();
        return;
    }
    finalize0();
    owns = false;
    buffer = stream.getBuffer() + start;
    buflen = static_cast<int32_t>(-start);  // until unmark: minus the start position
}

void JB_ByteCodeBuffer::unmark(const ByteCodeIStream& stream) {
    long start = -static_cast<long>(buflen);
    long consumed = stream.getPosition() - start;
    bool inside =
        start >= 0 && start < stream.getBufferLength() && stream.getPosition() <= stream.getBufferLength();
    // Comparing the addresses rejects a stream other than the marked one. A second unmark fails as
    // well, since the positive length then gives a negative start.
    if (buffer == nullptr || consumed <= 0 || !inside || buffer != stream.getBuffer() + start) {
        kodex::failSilently();
        return;
    }
    buflen = static_cast<int32_t>(consumed);
}

void JB_ByteCodeBuffer::hexdump(std::ostream& out) const {
    dump(out, true);
}

void JB_ByteCodeBuffer::decdump(std::ostream& out) const {
    dump(out, false);
}

void JB_ByteCodeBuffer::dump(std::ostream& out, bool hex) const {
    // The number base stays set on a stream, so the caller's flags are saved here and restored at
    // the end.
    std::ios_base::fmtflags saved = out.flags();
    out << (hex ? std::hex : std::dec);
    if (buflen > 0 && buffer != nullptr) {
        ByteCodeIStream in(buflen, buffer);
        for (long i = 0; i < buflen; ++i) {
            // Each row holds 16 bytes and opens with its offset, so 20 bytes give rows at 0 and
            // 16, the latter shown as 10 in hex.
            if (i % 16 == 0) {
                out << std::setw(hex ? 8 : 10) << i;
                if (hex) out << ": ";
            }
            out << std::setw(4) << static_cast<unsigned>(in.getu1byte());
            if (i % 16 == 15) out << '\n';
        }
    }
    out << '\n';
    out.flags(saved);
}
