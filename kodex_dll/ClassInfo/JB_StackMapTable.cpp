// Re-encoding stack-map frames for a rebuilt body.
#include "JB_StackMapTable.h"

#include <string.h>

#include "CodeChangeTable.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"

// Rewrites the stack-map frames of a method body whose instructions have moved, so that each frame
// follows the code it describes. Normally encode streams the bytes as read, changing only frame
// deltas and the offsets of uninitialized types. When widened conditionals need frames of their
// own, prepareWidenedFrames has to run first: it decodes the bytes into whole frame states and
// collects the extra frames in added, and a non-empty added sends encode down the merging path. A
// false result can leave out partly written, so its content is then unusable.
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
    // Moving at to the end makes the failure stick: later reads fail too, so callers may read
    // several fields and test ok once. It also makes at equal length, which is why the closing
    // checks test ok as well as the position.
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
            // The operand of an uninitialized type is the code offset of the instruction that
            // created the object, so it has to move with the code. It is an absolute offset, not a
            // delta, and must still fit in two bytes.
            unsigned long moved = table.getNewOffset(offset);
            if (moved > 0xFFFF) return false;
            JB_OffsetCodeAttribute::putu2(out, static_cast<unsigned>(moved));
        }
    }
    return in.ok;
}

}  // namespace

bool JB_StackMapTable::encode(const CodeChangeTable& table, std::vector<unsigned char>& out) const {
    // Inserting a frame changes what the following frame is relative to, so the byte-by-byte copy
    // below works only while no frame has been added.
    if (!added.empty()) return encodeWithAddedFrames(table, out);
    Reader in{reinterpret_cast<const unsigned char*>(getAttribute()), JB_Attribute::getAttributeLength(), 0,
              true};
    if (in.p == nullptr) return false;
    unsigned count = in.u2();
    putu2(out, count);
    // Starting at -1 lets the first frame use the common rule: a first delta of 10 gives -1 + 10 +
    // 1 = 10, and a next delta of 9 gives 10 + 9 + 1 = 20.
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
        // The new delta is the old rule reversed. If frames at 10 and 20 move to 12 and 90, the
        // second delta is 90 - 12 - 1 = 77, which no longer fits a compact frame.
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
            // The type itself says how many locals are dropped, so it must be kept as read; only
            // the delta changes.
            putu1(out, type);
            putu2(out, d);
        } else if (type >= kAppendFirst && type < kFull) {
            putu1(out, type);
            putu2(out, d);
            // The type carries the count: 252 to 254 append one to three locals, as in 253 - 251 =
            // 2.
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

// ---- frames added for widened conditionals ----

void JB_StackMapTable::initialize() {
    JB_OffsetCodeAttribute::initialize();
    // These caches describe one set of attribute bytes. Left in place, decoded would make
    // prepareWidenedFrames skip decoding and work on old frames, and a leftover added would divert
    // encode.
    decoded = false;
    frames.clear();
    kinds.clear();
    added.clear();
}

void JB_StackMapTable::finalize() {
    JB_OffsetCodeAttribute::finalize();
    decoded = false;
    frames.clear();
    kinds.clear();
    added.clear();
}

namespace {

// Unlike copyTypes, this keeps an uninitialized offset as read, in index; putType maps it when the
// frame is written.
bool readType(Reader& in, VerificationType* t) {
    const unsigned tag = in.u1();
    if (!in.ok || tag > kUninitializedTag) return false;
    *t = VerificationType::of(static_cast<VerificationType::Tag>(tag));
    if (tag == kObjectTag || tag == kUninitializedTag) t->index = static_cast<uint16_t>(in.u2());
    return in.ok;
}

// Appends to out without clearing it, which lets an append frame add its types after the inherited
// locals.
bool readTypes(Reader& in, unsigned count, std::vector<VerificationType>& out) {
    for (unsigned k = 0; k < count; ++k) {
        VerificationType t;
        if (!readType(in, &t)) return false;
        out.push_back(t);
    }
    return true;
}

}  // namespace

bool JB_StackMapTable::decode(const JB_Code& code) {
    decoded = true;
    frames.clear();
    kinds.clear();
    Reader in{reinterpret_cast<const unsigned char*>(getAttribute()), JB_Attribute::getAttributeLength(), 0,
              true};
    if (in.p == nullptr) return false;
    // The frame on entry to the method is implied rather than stored, so it is built from the
    // code; the first stored frame is relative to it.
    inference.initialFrame(code, start);
    const unsigned count = in.u2();
    long offset = -1;
    for (unsigned f = 0; f < count && in.ok; ++f) {
        const StackMapFrameState& previous = f == 0 ? start : frames.back();
        StackMapFrameState frame;
        // Only locals carry over from the frame before; the stack starts empty and is filled just
        // by the kinds that state one. The copy is taken before push_back below, which may
        // invalidate previous.
        frame.locals = previous.locals;
        const unsigned type = in.u1();
        unsigned delta = 0;
        Kind kind;
        if (type <= kSameLast) {
            kind = Same;
            delta = type;
        } else if (type <= kSameLocals1Last) {
            kind = SameLocals1;
            delta = type - kSameLocals1First;
            if (!readTypes(in, 1, frame.stack)) return false;
        } else if (type < kSameLocals1Extended) {
            return false;
        } else if (type == kSameLocals1Extended) {
            kind = SameLocals1;
            delta = in.u2();
            if (!readTypes(in, 1, frame.stack)) return false;
        } else if (type < kSameExtended) {
            kind = Chop;
            delta = in.u2();
            // Types 248 to 250 drop three to one locals: 251 - 249 = 2. Dropping more than the
            // frame holds is malformed input and ends the decoding.
            const unsigned chopped = kSameExtended - type;
            if (chopped > frame.locals.size()) return false;
            frame.locals.resize(frame.locals.size() - chopped);
        } else if (type == kSameExtended) {
            kind = Same;
            delta = in.u2();
        } else if (type < kFull) {
            kind = Append;
            delta = in.u2();
            if (!readTypes(in, type - kSameExtended, frame.locals)) return false;
        } else {
            kind = Full;
            delta = in.u2();
            frame.locals.clear();
            if (!readTypes(in, in.u2(), frame.locals) || !readTypes(in, in.u2(), frame.stack)) return false;
        }
        if (!in.ok) return false;
        offset += static_cast<long>(delta) + 1;
        // Offsets stay in positions of the code as read; they are mapped to the rebuilt body when
        // frames are written.
        frame.offset = static_cast<uint32_t>(offset);
        frames.push_back(frame);
        kinds.push_back(kind);
    }
    return in.ok && in.at == in.length;
}

bool JB_StackMapTable::prepareWidenedFrames(const JB_Code& code) {
    // Starting empty keeps a repeated call from collecting the same frames twice. With nothing
    // widened, added stays empty and encode copies the bytes as read.
    added.clear();
    if (code.getWidenedConditionals() == 0) return true;
    for (JB_LinkList::Node* n = code.getInstructionsOfType(IT_IF).getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(n->data);
        if (!static_cast<const JB_InstructionBranch*>(i)->isWidened()) continue;
        // Decoding waits until the first widened conditional turns up, and is then shared by the
        // later ones.
        if (!decoded && !decode(code)) return false;
        const uint32_t pc = static_cast<uint32_t>(i->getPC());
        const uint32_t fall = pc + static_cast<uint32_t>(i->getLength());
        // The last frame at or before the branch starts the run; a frame at the fall-through needs nothing.
        const StackMapFrameState* from = &start;
        bool framed = false;
        for (const StackMapFrameState& f : frames) {
            // Frames are in rising offset order, so the last match is the nearest. For a
            // conditional at 10 with length 3 and frames at 4, 10 and 20, the run starts from the
            // frame at 10, and a frame is added because none stands at 13.
            if (f.offset <= pc) from = &f;
            if (f.offset == fall) framed = true;
        }
        if (framed) continue;
        added.emplace_back();
        if (!inference.fallThrough(code, *from, *i, added.back())) {
            // Dropping the frames collected so far keeps encode from writing an incomplete set.
            added.clear();
            return false;
        }
    }
    return true;
}

// Writes one type in its class-file form. Tags other than Object and Uninitialized have no
// operand, so the tag byte alone completes them.
bool JB_StackMapTable::putType(const CodeChangeTable& table, const VerificationType& t,
                               std::vector<unsigned char>& out) const {
    putu1(out, t.tag);
    if (t.tag == VerificationType::Uninitialized) {
        const unsigned long moved = table.getNewOffset(t.index);
        if (moved > 0xFFFF) return false;
        putu2(out, static_cast<unsigned>(moved));
    } else if (t.tag == VerificationType::Object) {
        uint16_t index = t.index;
        if (index == 0) {
            // A type known by name only: its Class constant is found or added now.
            name.assign(t.name, t.length);
            // This can add to the constant pool while frames are being encoded, so the pool has to
            // be written out afterwards for the index to be valid in it.
            index = getConstantPool()->getConstantClass(name.c_str());
            if (index == 0) return false;
        }
        putu2(out, index);
    }
    return true;
}

// Writes one frame with a delta already worked out by the caller. Same and SameLocals1 take the
// compact form up to 63 and the extended one above; any other kind is written as a full frame with
// all its locals and stack.
bool JB_StackMapTable::putFrame(const CodeChangeTable& table, const StackMapFrameState& f, Kind kind,
                                unsigned delta, std::vector<unsigned char>& out) const {
    switch (kind) {
        case Same:
            if (delta <= kMaxCompactDelta) {
                putu1(out, delta);
            } else {
                putu1(out, kSameExtended);
                putu2(out, delta);
            }
            return true;
        case SameLocals1:
            if (delta <= kMaxCompactDelta) {
                putu1(out, kSameLocals1First + delta);
            } else {
                putu1(out, kSameLocals1Extended);
                putu2(out, delta);
            }
            // The stack has an entry here because decode assigns this kind only after reading
            // exactly one stack type.
            return putType(table, f.stack[0], out);
        default:
            break;
    }
    putu1(out, kFull);
    putu2(out, delta);
    putu2(out, static_cast<unsigned>(f.locals.size()));
    for (const VerificationType& t : f.locals)
        if (!putType(table, t, out)) return false;
    putu2(out, static_cast<unsigned>(f.stack.size()));
    for (const VerificationType& t : f.stack)
        if (!putType(table, t, out)) return false;
    return true;
}

// Every frame from its whole state: the frames as read keep a compact kind where the frame before them
// is still the one they were told against (chop and append become whole frames: their change is
// relative); an added frame and the frame after it are written whole.
bool JB_StackMapTable::encodeWithAddedFrames(const CodeChangeTable& table,
                                             std::vector<unsigned char>& out) const {
    putu2(out, static_cast<unsigned>(frames.size() + added.size()));
    long previousNew = -1;
    size_t a = 0;
    bool afterAdded = false;
    // Shared by both lists so that previousNew follows the order of writing. With unmoved frames
    // at 10 and 30 and an added one at 13, the deltas are 10, 2 and 16.
    auto emit = [&](const StackMapFrameState& f, Kind kind) {
        const long newOffset = static_cast<long>(table.mapTarget(f.offset));
        const long newDelta = newOffset - previousNew - 1;
        if (newDelta < 0 || newDelta > 0xFFFF) return false;
        previousNew = newOffset;
        return putFrame(table, f, kind, static_cast<unsigned>(newDelta), out);
    };
    // The extra pass at f == frames.size() writes the added frames that lie behind the last frame
    // read; UINT32_MAX as the limit lets them through.
    for (size_t f = 0; f <= frames.size(); ++f) {
        const uint32_t next = f < frames.size() ? frames[f].offset : UINT32_MAX;
        // A single index walks added, so this merge relies on its offsets rising as those of
        // frames do. Otherwise emit meets a negative delta and fails.
        for (; a < added.size() && added[a].offset < next; ++a) {
            if (!emit(added[a], Full)) return false;
            afterAdded = true;
        }
        if (f == frames.size()) break;
        const Kind kind = afterAdded || kinds[f] == Chop || kinds[f] == Append ? Full : kinds[f];
        if (!emit(frames[f], kind)) return false;
        // One full frame is enough: it restates the whole state, so the frames after it can be
        // compact again.
        afterAdded = false;
    }
    return true;
}
