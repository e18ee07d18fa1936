// Opaque 32-bit references to mapped snapshot sections. The viewer's Java side keeps section addresses
// in Java ints; a 64-bit address does not fit, so it gets a reference that this table resolves back to
// the address and the section's length. The same section keeps its reference while its file is open;
// forgetFile retires every reference of a file, and a retired reference never resolves again (each
// slot carries a generation). 0 is never a reference.
// Unguarded: the viewer calls the library from one thread at a time.
#ifndef ZVNATIVE_SECTION_REFERENCE_H
#define ZVNATIVE_SECTION_REFERENCE_H

#include <stddef.h>
#include <stdint.h>

namespace zvnative {

struct MappedSection {
    uint8_t* base = nullptr;
    size_t size = 0;  // bytes of section data
    int fileId = 0;
    int type = 0;
};

// The reference of the section at base (of size bytes) of the given file and type; 0 when the table is
// full (the last-error text says so).
int32_t referSection(int fileId, int type, void* base, size_t size);

// False for 0, a retired reference or anything that was never handed out.
bool resolveSection(int32_t reference, MappedSection* section);

// Retires every reference of the file (it is being closed).
void forgetFile(int fileId);

}  // namespace zvnative

#endif
