// Read position over a byte view.
#include "ByteCodeIStream.h"

// Hands out pointers to runs of bytes in a buffer, bounds-checked, and moves the read position
// past them.
ByteCodeIStream::~ByteCodeIStream() {}

char* ByteCodeIStream::getsNbytes(long n) {
    long old = position;
    if (n < 0 || old < 0 || old > buflen || n > buflen - old) {
        if (n > 0) advance(n);
        kodex::failSilently();
        return nullptr;
    }
    position = static_cast<int32_t>(old + n);
    return buffer + old;
}
