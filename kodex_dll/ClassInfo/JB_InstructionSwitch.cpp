// Switches: padding, the default and case targets, their re-expression and their listing.
#include <iomanip>

#include "ByteCodeIStream.h"
#include "CodeChangeTable.h"
#include "FixedSizeHeap.h"
#include "JB_Code.h"
#include "JB_Instruction.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

// Decodes tableswitch and lookupswitch, keeps their jump targets as absolute old offsets, and
// rewrites the relative offsets when the code moves. readOperand() fills target, targets,
// numTargets and entrySize from the stream, while getKey() takes keys from the instruction's
// bytes. adjustOffset() translates the stored old targets through a CodeChangeTable and patches
// the results into those same bytes. An object must pass through initialize() before it decodes
// another instruction, because readOperand() appends to targets without clearing it.
KODEX_DEFINE_HEAP(JB_InstructionSwitch)
KODEX_CLASS_LIFECYCLE(JB_InstructionSwitch, JB_InstructionSwitch);

void JB_InstructionSwitch::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_InstructionSwitch), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_InstructionSwitch::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void* JB_InstructionSwitch::allocate() {
    return new JB_InstructionSwitch();
}
void JB_InstructionSwitch::deallocate(void* p) {
    delete static_cast<JB_InstructionSwitch*>(p);
}

void JB_InstructionSwitch::initialize0() {
    numTargets = 0;
    entrySize = 0;
}

// The elements are offsets packed into pointer slots, not objects, so emptying the vector is all
// the release they need.
void JB_InstructionSwitch::finalize0() {
    targets.removeAll();
}

JB_InstructionSwitch::JB_InstructionSwitch() {
    initialize0();
}

void JB_InstructionSwitch::initialize() {
    finalize0();
    JB_InstructionBranch::initialize();
    initialize0();
}

void JB_InstructionSwitch::finalize() {
    finalize0();
    JB_InstructionBranch::finalize();
}

JB_InstructionSwitch::~JB_InstructionSwitch() {
    finalize0();
}

void JB_InstructionSwitch::readOperand(ByteCodeIStream& in, OpcodeType op, const JB_Instruction* previous) {
    JB_CHECK_RETURN(previous == nullptr || previous->getOpcode() != OPC_WIDE, );
    JB_CHECK_RETURN(op == OPC_TABLESWITCH || op == OPC_LOOKUPSWITCH, );
    // The operands start at the first multiple of 4 after the opcode. With pc 5 this gives 3 - 1 =
    // 2, so bytes 6 and 7 are skipped and the default offset is read at 8; with pc 7 it gives 0.
    long padding = 3 - (pc & 3);
    JB_CHECK_RETURN(in.getPosition() + padding <= in.getBufferLength(), );
    in.getsNbytes(padding);
    target = static_cast<uint32_t>(pc + in.gets4bytes());
    long remaining;
    if (op == OPC_TABLESWITCH) {
        entrySize = TABLE_SWITCH_FIELD_SIZE;
        // Held in 64 bits because high - low + 1 can reach 2^32, which 32-bit arithmetic could not
        // hold for the size check.
        int64_t low = in.gets4bytes();
        int64_t high = in.gets4bytes();
        JB_CHECK_RETURN(high >= low, );
        remaining = in.getBufferLength() - in.getPosition();
        // The count comes from the class file: check it against the bytes that are there before using it.
        JB_CHECK_RETURN(high - low + 1 <= remaining / TABLE_SWITCH_FIELD_SIZE, );
        // Both bounds are inclusive: low 3 and high 6 give 4 targets.
        numTargets = static_cast<int32_t>(high - low + 1);
        for (int32_t i = 0; i < numTargets; ++i)
            targets.append(
                reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(pc + in.gets4bytes()))));
    } else {
        entrySize = LOOKUP_SWITCH_FIELD_SIZE;
        int32_t npairs = in.gets4bytes();
        remaining = in.getBufferLength() - in.getPosition();
        JB_CHECK_RETURN(npairs >= 0 && npairs <= remaining / LOOKUP_SWITCH_FIELD_SIZE, );
        numTargets = npairs;
        for (int32_t i = 0; i < numTargets; ++i) {
            in.gets4bytes();  // the key stays in the bytes
            targets.append(
                reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(pc + in.gets4bytes()))));
        }
    }
}

unsigned long JB_InstructionSwitch::getTarget(long i) const {
    JB_CHECK_RETURN(i >= 0 && i < numTargets, 0);
    return static_cast<unsigned long>(
        reinterpret_cast<uintptr_t>(targets.getIndex(static_cast<unsigned long>(i))));
}

// The enumerated elements are the offsets themselves cast to void*, so they must be cast back and
// not dereferenced. The default target is not among them.
JB_Enumeration* JB_InstructionSwitch::getTargets() const {
    return const_cast<JB_Vector&>(targets).getEnumeration();
}

// A tableswitch stores no key per entry: entry i matches low + i, so with low 10 entry 2 has key
// 12. A lookupswitch stores a key in front of each target. An index out of range yields 0, which
// can also be a real key.
long JB_InstructionSwitch::getKey(long i) const {
    JB_CHECK_RETURN(i >= 0 && i < numTargets, 0);
    unsigned long base = 1 + static_cast<unsigned long>(getNumPadding());
    if (getOpcode() == OPC_TABLESWITCH) return readBytesSigned(base + LOW_FIELD_OFFSET, 4) + i;
    return readBytesSigned(
        base + LOOKUP_SWITCH_ENTRY_OFFSET + static_cast<unsigned long>(i) * LOOKUP_SWITCH_FIELD_SIZE, 4);
}

// Offsets are relative to the opcode, not to their own field, so one newPC serves them all. If pc
// 20 moves to 24 and target 60 maps to 70, the value written is 46.
void JB_InstructionSwitch::adjustOffset(const CodeChangeTable& table) {
    JB_CHECK_RETURN(attr != nullptr && !inserted, );
    long newPC = static_cast<long>(table.getNewOffset(pc));
    unsigned long p = static_cast<unsigned long>(getNumPadding());
    writeBytes(p + 1, 4, static_cast<unsigned long>(static_cast<long>(table.mapTarget(target)) - newPC));
    for (long i = 0; i < numTargets; ++i) {
        long relative = static_cast<long>(table.mapTarget(getTarget(i))) - newPC;
        // One start offset serves both forms: 12 bytes precede the first target, being default,
        // low and high in a tableswitch, and default, npairs and the first key in a lookupswitch.
        // Stepping by entrySize leaves the keys untouched.
        writeBytes(p + 1 + SWITCH_FIRST_TARGET_OFFSET + static_cast<unsigned long>(i * entrySize), 4,
                   static_cast<unsigned long>(relative));
    }
    setModified();
}

std::ostream& operator<<(std::ostream& os, const JB_InstructionSwitch& s) {
    os << std::setw(6) << s.getPC() << ' ' << s.getOpcodeName() << ' ' << s.getNumTargets();
    unsigned long base = 1 + static_cast<unsigned long>(s.getNumPadding());
    // Decodes the offset from the instruction's bytes instead of using targets, so the listing
    // shows what is stored there. A null word means the key is printed.
    auto line = [&](const char* word, long key, unsigned long at) {
        const unsigned char* b = s.getBytes() + at;
        int32_t relative =
            static_cast<int32_t>((static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                                 (static_cast<uint32_t>(b[2]) << 8) | b[3]);
        os << '\n' << std::setw(15) << ' ';
        if (word != nullptr)
            os << std::setw(10) << word;
        else
            os << std::setw(10) << key;
        os << " :" << std::setw(4) << relative << " (Target : " << std::setw(4) << relative + s.getPC()
           << ")";
    };
    line("default", 0, base + JB_InstructionSwitch::DEFAULT_FIELD_OFFSET);
    for (long i = 0; i < s.getNumTargets(); ++i)
        line(nullptr, s.getKey(i),
             base + JB_InstructionSwitch::SWITCH_FIRST_TARGET_OFFSET +
                 static_cast<unsigned long>(i * s.getEntrySize()));
    return os;
}
