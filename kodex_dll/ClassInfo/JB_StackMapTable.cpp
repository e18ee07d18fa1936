// Re-encoding stack-map frames for a rebuilt body.
#include "JB_StackMapTable.h"

#include "CodeChangeTable.h"

const char* const JB_StackMapTable::ATTRIBUTE_NAME = "StackMapTable";

namespace {

// Frame types of the class-file format.
const unsigned kSameLast = 63;
const unsigned kSameLocals1First = 64;
const unsigned kSameLocals1Last = 127;
const unsigned kSameLocals1Extended = 247;
const unsigned kChopFirst = 248;
const unsigned kSameExtended = 251;
const unsigned kAppendFirst = 252;
const unsigned kFull = 255;
const unsigned kMaxCompactDelta = 63;
// Verification type tags with a u2 operand.
const unsigned kObjectTag = 7;
const unsigned kUninitializedTag = 8;

// Bounds-checked reads over the body as read; a failed read sets ok false and yields 0.
struct Reader {
    const unsigned char* p;
    unsigned long length;
    unsigned long at;
    bool ok;
    unsigned u1() {
        if (at + 1 > length) return fail();
        return p[at++];
    }
    unsigned u2() {
        if (at + 2 > length) return fail();
        unsigned v = (static_cast<unsigned>(p[at]) << 8) | p[at + 1];
        at += 2;
        return v;
    }
    unsigned fail() {
        ok = false;
        at = length;
        return 0;
    }
};

// Copies count verification types, moving uninitialized offsets through the position mapping.
bool copyTypes(Reader& in, unsigned count, const CodeChangeTable& table, std::vector<unsigned char>& out) {
    for (unsigned k = 0; k < count && in.ok; ++k) {
        unsigned tag = in.u1();
        if (!in.ok || tag > kUninitializedTag) return false;
        JB_OffsetCodeAttribute::putu1(out, tag);
        if (tag == kObjectTag) {
            JB_OffsetCodeAttribute::putu2(out, in.u2());
        } else if (tag == kUninitializedTag) {
            unsigned offset = in.u2();
            if (!in.ok) return false;
            unsigned long moved = table.getNewOffset(offset);
            if (moved > 0xFFFF) return false;
            JB_OffsetCodeAttribute::putu2(out, static_cast<unsigned>(moved));
        }
    }
    return in.ok;
}

}  // namespace

bool JB_StackMapTable::encode(const CodeChangeTable& table, std::vector<unsigned char>& out) const {
    Reader in{reinterpret_cast<const unsigned char*>(getAttribute()), JB_Attribute::getAttributeLength(), 0,
              true};
    if (in.p == nullptr) return false;
    unsigned count = in.u2();
    putu2(out, count);
    long previousOld = -1;
    long previousNew = -1;
    for (unsigned f = 0; f < count && in.ok; ++f) {
        unsigned type = in.u1();
        unsigned delta;
        if (type <= kSameLast)
            delta = type;
        else if (type <= kSameLocals1Last)
            delta = type - kSameLocals1First;
        else if (type < kSameLocals1Extended)
            return false;  // reserved frame types
        else
            delta = in.u2();
        if (!in.ok) return false;
        long oldOffset = previousOld + static_cast<long>(delta) + 1;
        long newOffset = static_cast<long>(table.mapTarget(static_cast<unsigned long>(oldOffset)));
        long newDelta = newOffset - previousNew - 1;
        if (newDelta < 0 || newDelta > 0xFFFF) return false;  // frames must stay in strictly rising order
        previousOld = oldOffset;
        previousNew = newOffset;
        unsigned d = static_cast<unsigned>(newDelta);
        if (type <= kSameLast || type == kSameExtended) {
            // A compact frame widens when its delta outgrows it; an extended one keeps its form.
            if (type <= kSameLast && d <= kMaxCompactDelta) {
                putu1(out, d);
            } else {
                putu1(out, kSameExtended);
                putu2(out, d);
            }
        } else if (type <= kSameLocals1Last || type == kSameLocals1Extended) {
            if (type <= kSameLocals1Last && d <= kMaxCompactDelta) {
                putu1(out, kSameLocals1First + d);
            } else {
                putu1(out, kSameLocals1Extended);
                putu2(out, d);
            }
            if (!copyTypes(in, 1, table, out)) return false;
        } else if (type >= kChopFirst && type < kSameExtended) {
            putu1(out, type);
            putu2(out, d);
        } else if (type >= kAppendFirst && type < kFull) {
            putu1(out, type);
            putu2(out, d);
            if (!copyTypes(in, type - kSameExtended, table, out)) return false;
        } else {
            putu1(out, type);
            putu2(out, d);
            unsigned locals = in.u2();
            putu2(out, locals);
            if (!copyTypes(in, locals, table, out)) return false;
            unsigned stack = in.u2();
            putu2(out, stack);
            if (!copyTypes(in, stack, table, out)) return false;
        }
    }
    // Every byte read belongs to a frame.
    return in.ok && in.at == in.length;
}
