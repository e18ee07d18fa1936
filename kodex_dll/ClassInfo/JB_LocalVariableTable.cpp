// Re-encoding local-variable scopes for a rebuilt body.
#include "JB_LocalVariableTable.h"

#include "CodeChangeTable.h"

// Re-encodes local-variable scopes for a moved method body, turning each start and length into new
// offsets and copying the rest of the entry unchanged.
const char* const JB_LocalVariableTable::ATTRIBUTE_NAME = "LocalVariableTable";
const char* const JB_LocalVariableTable::TYPE_ATTRIBUTE_NAME = "LocalVariableTypeTable";

namespace {
unsigned u2at(const unsigned char* p, unsigned long at) {
    return (static_cast<unsigned>(p[at]) << 8) | p[at + 1];
}
}  // namespace

// Returns false on malformed input or a scope that cannot be expressed. Some entries may already
// be in out by then, so its content is usable only after true.
bool JB_LocalVariableTable::encode(const CodeChangeTable& table, std::vector<unsigned char>& out) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(getAttribute());
    unsigned long length = JB_Attribute::getAttributeLength();
    if (p == nullptr || length < 2) return false;
    unsigned count = u2at(p, 0);
    // The count and the length come from the file: they must agree exactly.
    if (length != 2 + ENTRY_SIZE * count) return false;
    out.reserve(length);
    putu2(out, count);
    for (unsigned k = 0; k < count; ++k) {
        const unsigned long at = 2 + ENTRY_SIZE * k;
        unsigned long start = u2at(p, at);
        unsigned long scope = u2at(p, at + 2);
        unsigned long newStart = table.getNewOffset(start);
        // The end of a scope is exclusive, so it goes through mapRange() and the length is
        // recomputed. If 4 maps to 6 and end 10 maps to 15, start 4 length 6 becomes start 6
        // length 9. An empty scope stays empty.
        unsigned long newEnd = scope == 0 ? newStart : table.mapRange(start + scope);
        if (newEnd < newStart || newEnd - newStart > 0xFFFF) return false;
        putu2(out, static_cast<unsigned>(newStart));
        putu2(out, static_cast<unsigned>(newEnd - newStart));
        for (unsigned long b = at + 4; b < at + ENTRY_SIZE; ++b) putu1(out, p[b]);
    }
    return true;
}
