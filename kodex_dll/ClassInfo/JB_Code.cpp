// The Code attribute: lazy parse levels, the instruction indexes, copies made by edits, the layout check,
// and writing byte for byte or in rebuilt form.
#include "JB_Code.h"

#include <climits>
#include <cstring>
#include <iomanip>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "CodeChangeTable.h"
#include "JB_BasicBlock.h"
#include "JB_BitSet.h"
#include "JB_ClassInfo.h"
#include "JB_CodeAttribute.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"
#include "JB_LineNumberTable.h"
#include "JB_MemoryBuffer.h"
#include "JB_MethodInfo.h"
#include "JB_OffsetCodeAttribute.h"
#include "JB_StackMapTable.h"
#include "ObjectPool.h"
#include "error_registry.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

// Turns the raw bytes of a method's body into objects on demand and writes them back, either as
// they were or rebuilt around edits. Reading climbs three levels, each pulling in the one below
// it: the exception table with the nested attributes, then the instructions, then the basic
// blocks. Edits first pile up as separate copies while the old bytes stay put. A write then builds
// the change table, widens branches, checks the layout, patches offsets in place and merges old
// bytes with insertions, in that order. Instructions come from per-thread pools, so class_init has
// to run before code is parsed and class_fini after the last body is released.
KODEX_DEFINE_HEAP(JB_Code)
KODEX_CLASS_LIFECYCLE(JB_Code, JB_Code);

const char* const JB_Code::ATTRIBUTE_NAME = "Code";
const JB_InstructionType JB_Code::branchInstrType[3] = {IT_IF, IT_GOTO, IT_SWITCH};
const JB_InstructionType JB_Code::jumpInstrType[4] = {IT_RET, IT_THROW, IT_RETURN, IT_INVOKE};
// Zero bytes for switch alignment. A switch takes at most three padding bytes, so writeCode can
// emit the growth of one switch straight from this array.
const char JB_Code::PADDING_CHARS[3] = {0, 0, 0};
// Scratch set lent to JB_BasicBlock::split and reused for one body after another on the thread, so
// nothing may be kept in it between calls.
kodex::PerThread<JB_BitSet*> JB_Code::bits KODEX_THREAD_SLOT;
// Shared by the JB_Code objects of a thread. An instruction has to go back to the pool it was
// taken from, because each pool allocates a different C++ type.
kodex::PerThread<ObjectPool*> JB_Code::instrPool KODEX_THREAD_SLOT;
kodex::PerThread<ObjectPool*> JB_Code::instrBranchPool KODEX_THREAD_SLOT;
kodex::PerThread<ObjectPool*> JB_Code::instrSwitchPool KODEX_THREAD_SLOT;
kodex::PerThread<ObjectPool*> JB_Code::stackMapPool KODEX_THREAD_SLOT;
kodex::PerThread<ObjectPool*> JB_Code::localVariablesPool KODEX_THREAD_SLOT;

namespace {
// The next link is read after f returns, so f must not unlink or free the node it was called for.
template <typename F>
void forEach(const JB_LinkList& list, F f) {
    for (JB_LinkList::Node* n = list.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        f(n->data);
}
// Length of a non-switch instruction: one opcode byte plus its operand bytes, scaled by the width.
// The table's operand length can be negative, so its magnitude counts. An operand length of 1
// gives 1 * 1 + 1 = 2 at width 1 and 2 * 1 + 1 = 3 at width 2; a wide prefix is an instruction of
// its own and is not included.
unsigned long expectedLength(const JB_Instruction& i) {
    int length = OpcodeInfo::opcInfo[i.getOpcode()].operandLength;
    return static_cast<unsigned long>(i.getWidth()) *
               static_cast<unsigned long>(length < 0 ? -length : length) +
           1;
}
}  // namespace

void JB_Code::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_Code), HEAP_CAPACITY, HEAP_INCREMENT);
    bits = new JB_BitSet();
    instrPool = new ObjectPool(JB_Instruction::allocate, JB_Instruction::deallocate, true, true);
    instrBranchPool =
        new ObjectPool(JB_InstructionBranch::allocate, JB_InstructionBranch::deallocate, true, true);
    instrSwitchPool =
        new ObjectPool(JB_InstructionSwitch::allocate, JB_InstructionSwitch::deallocate, true, true);
    stackMapPool = new ObjectPool(JB_OffsetCodeAttribute::allocateStackMap,
                                  JB_OffsetCodeAttribute::deallocate, true, true);
    localVariablesPool = new ObjectPool(JB_OffsetCodeAttribute::allocateLocalVariables,
                                        JB_OffsetCodeAttribute::deallocate, true, true);
}

void JB_Code::class_fini() {
    // The loop runs over the addresses of the slots, not the pools, so that each slot can be set
    // to null once its pool is gone.
    for (kodex::PerThread<ObjectPool*>* p :
         {&instrPool, &instrBranchPool, &instrSwitchPool, &stackMapPool, &localVariablesPool}) {
        delete *p;
        *p = nullptr;
    }
    delete bits;
    bits = nullptr;
    delete fsHeap;
    fsHeap = nullptr;
}

// The void pointer carries the Finalizable base, not the JB_Code itself. deallocate has to cast
// back through the same base, since the two addresses can differ.
void* JB_Code::allocate() {
    return static_cast<Finalizable*>(new JB_Code());
}

// Pooled instructions and nested attributes are handed back first, while the fields that list them
// still exist; then the destructor runs by hand and the memory is returned as a separate step.
void JB_Code::deallocate(void* p) {
    JB_Code* c = static_cast<JB_Code*>(static_cast<Finalizable*>(p));
    c->finalize0();
    c->~JB_Code();
    operator delete(c);
}

// ---- life cycle ----

JB_Code::JB_Code() {
    initialize0();
}

// Resets flags and pointers without releasing what they refer to. On an object that has been used,
// finalize0 has to come first, or the change table would be lost.
void JB_Code::initialize0() {
    parsed = parsedCode = parsedBasicBlock = false;
    modified = changedCode = changeTableStale = false;
    layoutChecked = false;
    widenedConditionals = 0;
    addedLength = 0;
    lineNumberTable = nullptr;
    changeTable = nullptr;
}

// The copies own their bytes: each is finalized, then the lists go to the front of their pools.
void JB_Code::releaseAdded() {
    for (JB_LinkList* list : {&addedInstructions, &addedBranches}) {
        if (list->isEmpty()) continue;
        forEach(*list, [](void* p) { static_cast<JB_Instruction*>(p)->finalize(); });
        (list == &addedInstructions ? instrPool : instrBranchPool)->releaseFinalizedList(*list);
    }
}

// parseInstruction takes from the pool chosen here and releaseInstructions gives back by the same
// rule, so a change to the mapping affects both ends.
ObjectPool* JB_Code::poolFor(int type) {
    if (type == IT_SWITCH) return instrSwitchPool;
    if (type == IT_IF || type == IT_GOTO) return instrBranchPool;
    return instrPool;
}

// In bulk: the parsed instructions go back a whole kind at a time, as their lists stand. Only those
// that took edits, and switches (their targets are a list), are finalized one by one.
void JB_Code::releaseInstructions() {
    // The flag alone would not do: addInstruction makes copies without parsing the code, so a body
    // can own copies while parsedCode is still false.
    if (!parsedCode && instructions.isEmpty() && addedInstructions.isEmpty() && addedBranches.isEmpty() &&
        basicBlocks.isEmpty())
        return;
    // These entries also sit in the lists by type, so they are finalized before the loop below
    // hands the objects back to their pools.
    forEach(edited, [](void* p) { static_cast<JB_Instruction*>(p)->finalize(); });
    edited.removeAll();
    for (int k = 0; k < NUM_INSTRUCTION_TYPES; ++k) {
        JB_LinkList& kind = instructionsByType[k];
        if (kind.isEmpty()) continue;
        if (k == IT_SWITCH)
            instrSwitchPool->releaseList(kind);
        else
            poolFor(k)->releaseFinalizedList(kind);
    }
    // The lists by type are the ones that own the parsed instructions. This list and lineStarts
    // are further indexes over the same objects, so they are emptied without releasing anything.
    instructions.removeAll();
    lineStarts.removeAll();
    releaseAdded();
    staging.removeAll();
    JB_BasicBlock::releaseAll(basicBlocks);
}

void JB_Code::finalize0() {
    // The table's entries point at branches and at lists of copies, so it goes before the
    // instructions do.
    delete changeTable;
    changeTable = nullptr;
    releaseInstructions();
    while (!codeAttributes.isEmpty()) {
        JB_CodeAttribute* a = static_cast<JB_CodeAttribute*>(codeAttributes.removeHead());
        // The line number table has its own deallocator, and this pointer is what tells it apart,
        // so the pointer is cleared only after the loop.
        if (a == lineNumberTable)
            JB_LineNumberTable::deallocate(a);
        else
            JB_OffsetCodeAttribute::release(a);
    }
    lineNumberTable = nullptr;
    exceptionTable.finalize();
}

void JB_Code::initialize() {
    finalize0();
    JB_MemberAttribute::initialize();
    initialize0();
}

void JB_Code::finalize() {
    finalize0();
}

// The parameter hides the field of the same name and leaves the parse level alone. When it is
// false the name is set here; when it is true setName is skipped and the class is marked directly.
void JB_Code::reinitialize(JB_ConstantPool* p, JB_MethodInfo* m, bool parsed) {
    KODEX_RECOVERY_POINT_VOID();
    JB_MemberAttribute::reinitialize(p, m);
    if (!parsed) {
        setName(ATTRIBUTE_NAME);
        return;
    }
    // The class is marked modified as naming would mark it.
    JB_ConstantPool* pool = getConstantPool();
    JB_CHECK(pool != NULL);
    pool->getClass()->setModified();
}

// ---- header fields ----

unsigned long JB_Code::getCodeLength() const {
    const char* b = getAttribute();
    // A body shorter than the header trips the check, while a null body with a long enough length
    // simply counts as having no code. Zero makes parseCode0 stop with empty lists.
    if (b == nullptr || JB_Attribute::getAttributeLength() < CODE_HEADER_LENGTH) {
        JB_CHECK(JB_Attribute::getAttributeLength() >= CODE_HEADER_LENGTH);
        return 0;
    }
    // Read as unsigned bytes, high byte first, so that a byte of 0x80 or more is not
    // sign-extended. The bytes 00 00 01 2C give 256 + 44 = 300.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(b) + CODE_LENGTH_OFFSET;
    return (static_cast<unsigned long>(u[0]) << 24) | (static_cast<unsigned long>(u[1]) << 16) |
           (static_cast<unsigned long>(u[2]) << 8) | u[3];
}

// Taken straight from the header bytes, so no parse level is needed.
unsigned short JB_Code::getMaxStack() const {
    JB_CHECK_RETURN(getAttribute() != nullptr && JB_Attribute::getAttributeLength() >= CODE_HEADER_LENGTH, 0);
    const unsigned char* u = reinterpret_cast<const unsigned char*>(getAttribute()) + MAX_STACK_OFFSET;
    return static_cast<unsigned short>((u[0] << 8) | u[1]);
}

unsigned short JB_Code::getMaxLocals() const {
    JB_CHECK_RETURN(getAttribute() != nullptr && JB_Attribute::getAttributeLength() >= CODE_HEADER_LENGTH, 0);
    const unsigned char* u = reinterpret_cast<const unsigned char*>(getAttribute()) + MAX_LOCALS_OFFSET;
    return static_cast<unsigned short>((u[0] << 8) | u[1]);
}

// Patches the header bytes in place and marks the class, but leaves the modified flag of this
// object alone. No rebuild is needed for it: an unmodified body is written from these same bytes,
// and a rebuilt one reads the value back through getMaxStack.
void JB_Code::setMaxStack(unsigned short v) {
    KODEX_RECOVERY_POINT_VOID();
    JB_ClassInfo* clazz = getOwningClass();
    JB_CHECK_RETURN(clazz != NULL, );
    JB_CHECK_RETURN(getAttribute() != nullptr && JB_Attribute::getAttributeLength() >= CODE_HEADER_LENGTH, );
    unsigned char* u = reinterpret_cast<unsigned char*>(getAttribute()) + MAX_STACK_OFFSET;
    u[0] = static_cast<unsigned char>(v >> 8);
    u[1] = static_cast<unsigned char>(v);
    clazz->setModified();
}

void JB_Code::setMaxLocals(unsigned short v) {
    KODEX_RECOVERY_POINT_VOID();
    JB_ClassInfo* clazz = getOwningClass();
    JB_CHECK_RETURN(clazz != NULL, );
    JB_CHECK_RETURN(getAttribute() != nullptr && JB_Attribute::getAttributeLength() >= CODE_HEADER_LENGTH, );
    unsigned char* u = reinterpret_cast<unsigned char*>(getAttribute()) + MAX_LOCALS_OFFSET;
    u[0] = static_cast<unsigned char>(v >> 8);
    u[1] = static_cast<unsigned char>(v);
    clazz->setModified();
}

unsigned short JB_Code::getExceptionTableLength() const {
    parse();
    return static_cast<unsigned short>(exceptionTable.getSize());
}

unsigned short JB_Code::getCodeAttributeCount() const {
    parse();
    return static_cast<unsigned short>(codeAttributes.getCount());
}

// ---- parse levels ----

void JB_Code::parse() const {
    KODEX_RECOVERY_POINT_VOID();
    // The parse methods are const so that const getters can call them; the cast lets them fill in
    // the fields on first use.
    if (!parsed) const_cast<JB_Code*>(this)->parse0();
}

void JB_Code::parseCode() const {
    KODEX_RECOVERY_POINT_VOID();
    if (!parsedCode) const_cast<JB_Code*>(this)->parseCode0();
}

void JB_Code::parseBasicBlocks() const {
    KODEX_RECOVERY_POINT_VOID();
    if (!parsedBasicBlock) const_cast<JB_Code*>(this)->parseBasicBlocks0();
}

void JB_Code::parse0() {
    JB_CHECK(!parsed);
    // Set before anything is read, so a body that fails is not parsed a second time; later getters
    // see whatever was read up to the failure.
    parsed = true;
    lineNumberTable = nullptr;
    unsigned long length = JB_Attribute::getAttributeLength();
    // Header, then at least the two counts after the code.
    JB_CHECK_RETURN(getAttribute() != nullptr && length >= CODE_HEADER_LENGTH + 4, );
    unsigned long codeLength = getCodeLength();
    // Compared by subtraction so that a huge code length cannot overflow a sum. The check above
    // guarantees that the right side does not drop below zero: with 10 bytes beyond the header and
    // the two counts, a code length of up to 10 passes.
    JB_CHECK_RETURN(codeLength <= MAX_CODE_LENGTH && codeLength <= length - CODE_HEADER_LENGTH - 4, );
    JB_ConstantPool* pool = getConstantPool();
    JB_CHECK_RETURN(pool != NULL, );
    // Starts right behind the code, where the exception table, the attribute count and the nested
    // attributes follow one another.
    ByteCodeIStream in(static_cast<long>(length - CODE_HEADER_LENGTH - codeLength),
                       getAttribute() + CODE_HEADER_LENGTH + codeLength);
    exceptionTable.read(in);
    uint16_t count = in.getu2bytes();
    for (uint16_t i = 0; i < count; ++i) {
        if (nextIsLineNumberTable(in, *pool)) {
            JB_LineNumberTable* t = static_cast<JB_LineNumberTable*>(JB_LineNumberTable::allocate());
            // Put at the front whatever its place in the input, so a rebuilt body writes the line
            // number table ahead of the nested attributes that were appended.
            codeAttributes.prepend(t);
            t->reinitialize(pool, this, true);
            in >> *t;
            lineNumberTable = t;
        } else {
            JB_CodeAttribute* a = JB_OffsetCodeAttribute::allocateFor(in, *pool);
            // Joins the list before it is read, so if the read fails the attribute still belongs
            // to this body and finalize0 releases it.
            codeAttributes.append(a);
            a->reinitialize(pool, this);
            in >> *a;
        }
    }
    // The counts and lengths read so far must account for the body to its last byte; leftover
    // bytes mean that it is malformed.
    JB_CHECK(in.getPosition() == in.getBufferLength());
}

// Looks at the opcode without moving the stream, picks the pool and the list by type from it, and
// lets the instruction read its own bytes. The caller must make sure that at least one byte is
// left. Null means the read failed and the caller should stop.
JB_Instruction* JB_Code::parseInstruction(ByteCodeIStream& in, const JB_Instruction* previous) {
    // Owned before it is read, so a failed read still releases it with the code.
    const unsigned char op = static_cast<unsigned char>(in.getBuffer()[in.getPosition()]);
    const int type = OpcodeInfo::opcInfo[op].type;
    JB_Instruction* i;
    if (type == IT_SWITCH) {
        i = static_cast<JB_Instruction*>(
            static_cast<Finalizable*>(instrSwitchPool->takeInto(instructionsByType[type], false)));
    } else {
        // Plain and branch instructions handed back in bulk hold nothing: resetting their fields is all
        // their initialize() would do, without reading the object first.
        bool recycled = false;
        i = static_cast<JB_Instruction*>(static_cast<Finalizable*>(
            poolFor(type)->takeIntoForReset(instructionsByType[type], false, &recycled)));
        // Only a recycled object carries fields from an earlier use. A branch has fields of its
        // own on top of the base ones, so it needs both resets.
        if (i != nullptr && recycled) {
            i->initialize0();
            if (type == IT_IF || type == IT_GOTO) static_cast<JB_InstructionBranch*>(i)->initialize0();
        }
    }
    JB_CHECK_RETURN(i != nullptr, nullptr);
    bool ok = i->read(in, this, previous);
    // Appended even after a failed read, which keeps this list in step with the list by type that
    // already holds the object.
    instructions.append(i);
    return ok ? i : nullptr;
}

void JB_Code::parseCode0() {
    JB_CHECK(!parsedCode);
    if (!parsed) parse0();
    // Set before the empty-code return and before the loop, so an empty or partly read body is not
    // parsed again.
    parsedCode = true;
    unsigned long codeLength = getCodeLength();
    if (codeLength == 0) return;
    ByteCodeIStream in(static_cast<long>(codeLength), getAttribute() + CODE_OFFSET);
    // Entries in start order (a table need not be sorted). A line starts at an instruction that an
    // entry names exactly; the last such entry in the table gives its line. An entry inside an
    // instruction (the opcode after a wide prefix, an operand byte) starts no line, since code inserted
    // there would split the instruction; it still sets the line of the instructions after it.
    const JB_LineNumberTable* lines = lineNumberTable;
    unsigned long numLines = lines == nullptr ? 0 : lines->getSize();
    unsigned long next = 0;
    // ULONG_MAX means no entry is left: no pc reaches it, so the scan below is skipped. Zero makes
    // the first instruction look at the first entry.
    unsigned long nextStart = numLines == 0 ? ULONG_MAX : 0;  // start of entry next, once looked at
    unsigned short line = 0;
    const JB_Instruction* previous = nullptr;
    while (in.getPosition() < in.getBufferLength()) {
        long before = in.getPosition();
        JB_Instruction* i = parseInstruction(in, previous);
        // Without the position test, an instruction that consumed nothing would keep this loop
        // going forever.
        if (i == nullptr || in.getPosition() <= before) return;  // a failed read that nothing caught
        const unsigned long pc = static_cast<unsigned long>(i->getPC());
        const bool widened = previous != nullptr && previous->getOpcode() == OPC_WIDE;
        // An instruction behind a wide prefix does not look at the table. An entry that names it
        // stays pending and is taken up by the next instruction, for which it is no exact start.
        if (!widened && nextStart <= pc) {
            bool starts = false;
            while (next < numLines) {
                const JB_LineNumberTable::Entry& e = lines->getEntryByStart(next);
                nextStart = e.oldStartPC;
                if (nextStart > pc) break;
                starts = starts || nextStart == pc;
                line = e.lineNumber;
                ++next;
            }
            if (next == numLines) nextStart = ULONG_MAX;
            if (starts) lineStarts.append(i);
        }
        i->setLineNumber(line);
        previous = i;
    }
}

void JB_Code::parseBasicBlocks0() {
    JB_CHECK(!parsedBasicBlock);
    if (!parsedCode) parseCode0();
    parsedBasicBlock = true;
    // Splits the parsed instructions only. Later edits do not clear the flag, so the blocks keep
    // describing the code as it was read.
    JB_BasicBlock::split(instructions, exceptionTable, getCodeLength(), *bits, basicBlocks);
}

// ---- access ----

JB_LinkList::Enumeration* JB_Code::getInstructions() {
    // Walks the instructions found in the original bytes. Copies made by edits live in their own
    // lists and do not show up here.
    parseCode();
    return instructions.getEnumeration();
}

JB_LinkList::Enumeration* JB_Code::getInstructionsByType(JB_InstructionType type) {
    parseCode();
    JB_CHECK_RETURN(type >= 0 && static_cast<int>(type) < static_cast<int>(NUM_INSTRUCTION_TYPES), nullptr);
    return instructionsByType[type].getEnumeration();
}

JB_LinkList::Enumeration* JB_Code::getInstructionsByLine() {
    parseCode();
    return lineStarts.getEnumeration();
}

JB_LinkList::Enumeration* JB_Code::getBasicBlocks() {
    parseBasicBlocks();
    return basicBlocks.getEnumeration();
}

const JB_LinkList& JB_Code::getInstructionList() const {
    parseCode();
    return instructions;
}

const JB_LinkList& JB_Code::getInstructionsOfType(JB_InstructionType type) const {
    parseCode();
    // The type indexes the array directly, so it has to be below NUM_INSTRUCTION_TYPES.
    return instructionsByType[type];
}

const JB_LinkList& JB_Code::getLineStarts() const {
    parseCode();
    return lineStarts;
}

const JB_LinkList& JB_Code::getBasicBlockList() const {
    parseBasicBlocks();
    return basicBlocks;
}

JB_ExceptionTable& JB_Code::getExceptionTable() {
    parse();
    return exceptionTable;
}

const JB_ExceptionTable& JB_Code::getExceptionTable() const {
    parse();
    return exceptionTable;
}

bool JB_Code::hasExceptionTable() const {
    return getExceptionTable().getSize() > 0;
}

JB_LineNumberTable* JB_Code::getLineNumberTable() {
    parse();
    return lineNumberTable;
}

const JB_LineNumberTable* JB_Code::getLineNumberTable() const {
    parse();
    // Null when the body has no such table.
    return lineNumberTable;
}

bool JB_Code::hasLineNumberTable() const {
    return getLineNumberTable() != nullptr;
}

const JB_LinkList& JB_Code::getCodeAttributes() const {
    parse();
    return codeAttributes;
}

// ---- a new body ----

namespace {
// The instructions of a new body: one given alone, or a list.
struct InitialBody {
    // One of the two is set and the other is null. The single instruction is tested first, so the
    // list is followed only when single is null.
    const JB_Instruction* single;
    const JB_LinkList* list;
    template <typename F>
    void forEachInstruction(F f) const {
        if (single != nullptr) {
            f(single);
            return;
        }
        forEach(*list, [&](void* p) { f(static_cast<const JB_Instruction*>(p)); });
    }
};
}  // namespace

void JB_Code::setInitialInstructions(const JB_LinkList& instrs) {
    setInitialBody(nullptr, &instrs);
}

void JB_Code::setInitialInstructions(const JB_Instruction& instr) {
    setInitialBody(&instr, nullptr);
}

// Goes over the instructions twice: once to validate and add up lengths, once to copy their bytes.
// The instruction and size checks come before the old body is released, so a body refused by them
// leaves the old one in place.
void JB_Code::setInitialBody(const JB_Instruction* single, const JB_LinkList* list) {
    KODEX_RECOVERY_POINT_VOID();
    const InitialBody body{single, list};
    unsigned long codeLength = 0;
    bool ok = true;
    body.forEachInstruction([&](const JB_Instruction* i) {
        // The length of a switch depends on its tables and padding, so it cannot be compared with
        // the opcode table. Every other kind must match it exactly, as a wrong length would shift
        // whatever follows.
        if (i->getType() == IT_RESERVED || (!i->isSwitch() && i->getLength() != expectedLength(*i)))
            ok = false;
        codeLength += i->getLength();
    });
    JB_CHECK_RETURN(ok, );
    JB_ClassInfo* clazz = getOwningClass();
    JB_CHECK_RETURN(clazz != NULL, );
    unsigned long size =
        CODE_HEADER_LENGTH + codeLength + EXCEPTION_TABLE_LENGTH_FIELD_SIZE + ATTRIBUTE_COUNT_FIELD_SIZE;
    JB_CHECK_RETURN(size <= JB_MemoryBuffer::CHUNK_SIZE, );
    JB_CHECK_RETURN(codeLength <= MAX_CODE_LENGTH, );
    // From here on the old body is gone and its instructions are back in their pools, so the
    // instructions passed in must not belong to this same object: their bytes are read further
    // down.
    finalize0();
    initialize0();
    // The first level counts as done because the new body has no handlers and no nested
    // attributes. parsedCode stays false, so the instructions are read from the new bytes when
    // first asked for.
    parsed = true;
    char* bytes = clazz->bufferString(size);
    JB_CHECK_RETURN(bytes != nullptr, );
    // The zeros are meaningful: they stand as the exception count and the attribute count behind
    // the code. Max stack and max locals also start at 0 and have to be set by the caller if the
    // code needs more.
    std::memset(bytes, 0, size);
    unsigned char* u = reinterpret_cast<unsigned char*>(bytes);
    u[CODE_LENGTH_OFFSET] = static_cast<unsigned char>(codeLength >> 24);
    u[CODE_LENGTH_OFFSET + 1] = static_cast<unsigned char>(codeLength >> 16);
    u[CODE_LENGTH_OFFSET + 2] = static_cast<unsigned char>(codeLength >> 8);
    u[CODE_LENGTH_OFFSET + 3] = static_cast<unsigned char>(codeLength);
    unsigned long at = CODE_OFFSET;
    body.forEachInstruction([&](const JB_Instruction* i) {
        // Copied as they are, without retargeting, so relative branch offsets must already be
        // right for the new body.
        std::memcpy(bytes + at, i->getBytes(), i->getLength());
        at += i->getLength();
    });
    setBody(static_cast<uint32_t>(size), bytes);
    clazz->setModified();
}

// ---- copies made by edits ----

void JB_Code::markChanged() {
    // The three flags send the next write down the rebuilt path and force a new change table. The
    // earlier layout check no longer holds either, as new offsets may put a branch out of reach.
    modified = changedCode = changeTableStale = true;
    layoutChecked = false;
    JB_ClassInfo* clazz = getOwningClass();
    if (clazz != nullptr) clazz->setModified();
}

JB_Instruction* JB_Code::addInstruction0(const JB_Instruction& t) {
    // A switch is never copied: its tables do not fit a chunk, and its padding depends on its place.
    JB_CHECK_RETURN(t.getType() != IT_RESERVED && !t.isSwitch(), nullptr);
    JB_CHECK_RETURN(t.getLength() == expectedLength(t), nullptr);
    // Counts copies when they are made, not when they are placed, and getRemainingCapacity
    // subtracts this sum.
    addedLength += static_cast<int32_t>(t.getLength());
    JB_Instruction* copy;
    if (t.isBranch()) {
        JB_InstructionBranch* b = static_cast<JB_InstructionBranch*>(
            static_cast<Finalizable*>(instrBranchPool->takeInto(addedBranches, false)));
        JB_CHECK_RETURN(b != nullptr, nullptr);
        // The template can be a branch by opcode without being a JB_InstructionBranch object. It
        // then has no target to pass on, and 0 is stored.
        const JB_InstructionBranch* source = dynamic_cast<const JB_InstructionBranch*>(&t);
        b->target = source == nullptr ? 0 : source->target;
        copy = b;
    } else {
        copy = static_cast<JB_Instruction*>(
            static_cast<Finalizable*>(instrPool->takeInto(addedInstructions, false)));
        JB_CHECK_RETURN(copy != nullptr, nullptr);
    }
    // The copy gets bytes of its own, so adjusting its offset later leaves the template untouched.
    copy->takeChunk(t.getBytes(), t.getLength());
    copy->pc = t.pc;
    copy->width = t.width;
    copy->inserted = true;
    copy->pool = getConstantPool();
    return copy;
}

// Builds a plain instruction from raw bytes and appends it to out. Branches and switches are
// refused because raw bytes bring no target object with them.
JB_Instruction* JB_Code::addGenerated(JB_LinkList& out, const unsigned char* bytes, unsigned long length) {
    markChanged();
    JB_CHECK_RETURN(length >= 1 && length <= JB_Instruction::CONTENT_CHUNK_SIZE, nullptr);
    const OpcodeInfo& row = OpcodeInfo::opcInfo[bytes[0]];
    // The width is left out on purpose of the formula: an operand length of 1 allows exactly 2
    // bytes, not the 3 of a widened form. A negative operand length fails as well: -1 + 1 is 0,
    // while length is at least 1.
    JB_CHECK_RETURN(row.type != IT_RESERVED && row.type != IT_SWITCH && row.type != IT_IF &&
                        row.type != IT_GOTO && length == static_cast<unsigned long>(row.operandLength) + 1,
                    nullptr);
    addedLength += static_cast<int32_t>(length);
    JB_Instruction* copy = static_cast<JB_Instruction*>(
        static_cast<Finalizable*>(instrPool->takeInto(addedInstructions, false)));
    JB_CHECK_RETURN(copy != nullptr, nullptr);
    copy->takeChunk(bytes, length);
    copy->inserted = true;
    copy->pool = getConstantPool();
    out.append(copy);
    return copy;
}

// Makes a copy that this body owns, but gives it no place in the code. It is written only if it
// ends up in one of the lists that the change table's entries point to.
JB_Instruction* JB_Code::addInstruction(const JB_Instruction& t) {
    KODEX_RECOVERY_POINT(nullptr);
    markChanged();
    return addInstruction0(t);
}

JB_LinkList& JB_Code::addInstruction(const JB_LinkList& in, JB_LinkList& out) {
    KODEX_RECOVERY_POINT(out);
    // Returning before markChanged keeps the body on the byte-for-byte path when there is nothing
    // to add.
    if (in.isEmpty()) return out;
    markChanged();
    forEach(in, [&](void* p) {
        JB_Instruction* copy = addInstruction0(*static_cast<const JB_Instruction*>(p));
        if (copy != nullptr) out.append(copy);
    });
    return out;
}

void JB_Code::updateCodeChangeTable() {
    JB_CHECK_RETURN(changedCode, );
    if (!changeTableStale) return;
    delete changeTable;
    // Cleared before the new table is built, so a constructor that fails does not leave a deleted
    // pointer for finalize0 to delete again.
    changeTable = nullptr;
    changeTable = new CodeChangeTable(*this);
    layoutChecked = false;
    // Widening a branch moves everything after it, which can push another branch out of reach: lay the
    // code out again until nothing more grows. Branches only ever grow, so this ends.
    while (widenBranchesOutOfReach()) {
        delete changeTable;
        changeTable = nullptr;
        changeTable = new CodeChangeTable(*this);
    }
    // Cleared last, so if the layout is interrupted the next call starts over.
    changeTableStale = false;
}

bool JB_Code::widenBranchesOutOfReach() {
    const CodeChangeTable& table = *changeTable;
    const long newLength = static_cast<long>(getCodeLength()) + table.getTotal();
    // Returning false also ends the loop in updateCodeChangeTable. checkLayout tests the length
    // again and refuses the layout there.
    JB_CHECK_RETURN(newLength <= MAX_CODE_LENGTH, false);
    bool grew = false;
    auto widen = [&](void* p) {
        JB_InstructionBranch* b = static_cast<JB_InstructionBranch*>(p);
        if (b->isWidened()) return;
        long relative = 0;
        // True means the short form still reaches. A goto that jumps 30,000 bytes ahead needs
        // 33,000 once 3,000 bytes are inserted in between, which is beyond the 32,767 of a signed
        // 16-bit offset, so it is marked widened.
        if (b->newRelativeOffset(table, &relative)) return;
        b->setWidened(true);
        if (b->getType() == IT_IF) ++widenedConditionals;
        grew = true;
    };
    // Only parsed branches can grow. Added ones keep their short form, and checkLayout refuses the
    // layout if one of them cannot reach its target.
    forEach(instructionsByType[IT_IF], widen);
    forEach(instructionsByType[IT_GOTO], widen);
    return grew;
}

void JB_Code::ensureLayoutChecked() {
    if (layoutChecked) return;
    checkLayout();
    // Set after the check, so a check that fails is repeated next time. Once it passes,
    // getWriteLength and adjustOffsets share the result until the next edit or new table.
    layoutChecked = true;
}

void JB_Code::checkLayout() const {
    const CodeChangeTable& table = *changeTable;
    long newLength = static_cast<long>(getCodeLength()) + table.getTotal();
    JB_CHECK_RETURN(newLength <= static_cast<long>(MAX_CODE_LENGTH), );
    auto checkBranch = [&](void* p) {
        const JB_InstructionBranch* b = static_cast<const JB_InstructionBranch*>(p);
        if (b->isWidened()) return;
        long relative = 0;
        if (!b->newRelativeOffset(table, &relative)) {
            SignalError(-1, const_cast<char*>(JB_InstructionBranch::kBranchTooFar));
            JB_CHECK(relative >= SHRT_MIN && relative <= SHRT_MAX);
        }
    };
    forEach(instructionsByType[IT_IF], checkBranch);
    forEach(instructionsByType[IT_GOTO], checkBranch);
    forEach(addedBranches, checkBranch);
    forEach(instructionsByType[IT_SWITCH], [&](void* p) {
        const JB_InstructionSwitch* s = static_cast<const JB_InstructionSwitch*>(p);
        // The results of these calls are dropped; they are made for the lookup alone, ahead of the
        // first in-place change. The loop covers the case targets and the call above it the
        // default one.
        table.getNewOffset(static_cast<unsigned long>(s->getPC()));
        table.mapTarget(s->getTarget());
        for (long k = 0; k < s->getNumTargets(); ++k) table.mapTarget(s->getTarget(k));
    });
    exceptionTable.checkOffsets(table);
    if (lineNumberTable != nullptr) lineNumberTable->checkOffsets(table);
    // Stack maps and local-variable scopes are re-encoded here, so the write length knows their size; a
    // stack map first derives the frames that widened conditionals need.
    forEach(codeAttributes, [&](void* p) {
        JB_CodeAttribute* a = static_cast<JB_CodeAttribute*>(p);
        if (a->getKind() != JB_CodeAttribute::STACK_MAP) return;
        JB_StackMapTable* frames = static_cast<JB_StackMapTable*>(a);
        const bool frameDerivedForEveryWidenedBranch = frames->prepareWidenedFrames(*this);
        JB_CHECK_RETURN(frameDerivedForEveryWidenedBranch, );
    });
    // A second pass, so that each stack map has its derived frames before its offsets are
    // re-encoded. Attributes that are not offset attributes give null and are left alone.
    forEach(codeAttributes, [&](void* p) {
        JB_OffsetCodeAttribute* o = JB_OffsetCodeAttribute::of(static_cast<JB_CodeAttribute*>(p));
        if (o != nullptr) o->remap(table);
    });
}

void JB_Code::adjustOffsets() {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK_RETURN(parsedCode, );
    JB_CHECK_RETURN(changedCode, );
    updateCodeChangeTable();
    // Everything is checked before the first operand is rewritten in place, so a refused layout leaves
    // the class image as it was.
    ensureLayoutChecked();
    // The patching below has to finish before any code is emitted: writeCode copies long runs of
    // the old bytes verbatim, so their operands must already hold the new offsets.
    const CodeChangeTable& table = *changeTable;
    // A widened branch keeps its old bytes; the writer emits its new form in their place.
    for (int k = 0; k < numBranchInstrType; ++k)
        forEach(instructionsByType[branchInstrType[k]], [&](void* p) {
            JB_InstructionBranch* b = static_cast<JB_InstructionBranch*>(p);
            if (!b->isWidened()) b->adjustOffset(table);
        });
    forEach(addedBranches, [&](void* p) { static_cast<JB_InstructionBranch*>(p)->adjustOffset(table); });
    exceptionTable.adjustOffsets(table);
    if (lineNumberTable != nullptr) lineNumberTable->adjustOffsets(table);
}

void JB_Code::discardEdits() {
    delete changeTable;
    changeTable = nullptr;
    // The lists on edited instructions refer to the copies, so they are dropped before
    // releaseAdded returns those copies to their pools. The change table, which refers to both,
    // has gone already.
    forEach(edited, [](void* p) {
        JB_Instruction* i = static_cast<JB_Instruction*>(p);
        i->releaseLists();
    });
    for (JB_InstructionType kind : {IT_IF, IT_GOTO})
        forEach(instructionsByType[kind],
                [](void* p) { static_cast<JB_InstructionBranch*>(p)->setWidened(false); });
    releaseAdded();
    staging.removeAll();
    addedLength = 0;
    // With these cleared, the next write goes byte for byte again. The class itself stays marked
    // as modified.
    modified = changedCode = changeTableStale = false;
    layoutChecked = false;
    widenedConditionals = 0;
    forEach(codeAttributes, [](void* p) {
        JB_OffsetCodeAttribute* o = JB_OffsetCodeAttribute::of(static_cast<JB_CodeAttribute*>(p));
        if (o != nullptr) o->unmap();
    });
}

// A cautious estimate of how many bytes can still be added. It takes off the old code, the copies
// made so far and a fixed margin, and does not drop below zero.
long JB_Code::getRemainingCapacity() const {
    KODEX_RECOVERY_POINT(0);
    parseCode();
    long used = static_cast<long>(getCodeLength()) + addedLength + CAPACITY_MARGIN;
    // Assumes the worst alignment for each switch: one with 1 padding byte now could need 3 after
    // an insertion, so 2 more bytes are counted as used.
    forEach(instructionsByType[IT_SWITCH],
            [&](void* p) { used += 3 - static_cast<const JB_InstructionSwitch*>(p)->getNumPadding(); });
    return static_cast<long>(MAX_CODE_LENGTH) -
           (used < static_cast<long>(MAX_CODE_LENGTH) ? used : MAX_CODE_LENGTH);
}

// ---- writing ----

unsigned long JB_Code::rebuiltWriteLength() const {
    // Has to agree byte for byte with what the stream operator emits, since the length field is
    // written from this sum before the body. The change total can be negative when switch padding
    // shrinks; unsigned wraparound still gives the right sum, as 100 and -2 make 98.
    unsigned long length = HEADER_LENGTH + BODY_FIXED_FIELDS_LENGTH + getCodeLength() +
                           static_cast<unsigned long>(changeTable->getTotal()) +
                           exceptionTable.getWriteLength();
    forEach(codeAttributes, [&](void* p) {
        const JB_CodeAttribute* a = static_cast<const JB_CodeAttribute*>(p);
        if (!JB_OffsetCodeAttribute::droppedFromRebuiltCode(*a)) length += a->getWriteLength();
    });
    return length;
}

unsigned long JB_Code::getWriteLength() const {
    KODEX_RECOVERY_POINT(0);
    if (!(parsed && changedCode)) return JB_Attribute::getAttributeLength() + HEADER_LENGTH;
    // Asking for the length does real work on a changed body: it builds the change table, widens
    // branches and re-encodes nested attributes.
    JB_Code* self = const_cast<JB_Code*>(this);
    self->updateCodeChangeTable();
    JB_CHECK_RETURN(changeTable != nullptr, 0);
    self->ensureLayoutChecked();
    return rebuiltWriteLength();
}

void JB_Code::writeCode(ByteCodeOStream& out) {
    KODEX_RECOVERY_POINT_VOID();
    adjustOffsets();
    JB_CHECK_RETURN(changeTable != nullptr, );
    const CodeChangeTable& table = *changeTable;
    const char* old = getAttribute() + CODE_OFFSET;
    unsigned long length = getCodeLength();
    // An offset in the old code: everything before it has been copied, replaced or skipped. The
    // deltas are running totals, so the change made by one entry is its delta minus the previous
    // one.
    unsigned long position = 0;
    long previousDelta = 0;
    for (long k = 0; k < table.getNumEntries(); ++k) {
        const CodeChangeTable::Entry& e = table.getEntry(k);
        if (e.widened != nullptr) {
            // The entry sits after the opcode; the whole branch is written anew and its old bytes skipped.
            const unsigned long start = static_cast<unsigned long>(e.widened->getPC());
            // For a 3-byte branch at 20, the entry lies at 21. Old bytes are copied up to 20, the
            // new form is written, and copying resumes at 23.
            JB_CHECK_RETURN(start >= position && start + e.widened->getLength() <= length, );
            out.putuNbytes(static_cast<long>(start - position), old + position);
            e.widened->writeWidened(out, table);
            position = start + e.widened->getLength();
            previousDelta = e.delta;
            continue;
        }
        JB_CHECK_RETURN(e.offset >= position && e.offset <= length, );
        // Copies the untouched run between the last entry and this one.
        out.putuNbytes(static_cast<long>(e.offset - position), old + position);
        position = e.offset;
        if (e.isPadding) {
            // If the running delta goes from 5 to 8, three zero bytes are added. If it goes from 5
            // to 4, the result is -1 and one old padding byte is skipped instead.
            long grow = e.delta - previousDelta;
            if (grow > 0) {
                out.putuNbytes(grow, PADDING_CHARS);
            } else {
                position += static_cast<unsigned long>(-grow);
            }
        } else {
            // Where both lists are filled at one offset, afterList goes out first. Swapping the
            // two would change the order in which inserted code runs.
            forEach(*e.afterList, [&](void* p) { static_cast<JB_Instruction*>(p)->write(out); });
            forEach(*e.beforeList, [&](void* p) { static_cast<JB_Instruction*>(p)->write(out); });
        }
        previousDelta = e.delta;
    }
    JB_CHECK_RETURN(position <= length, );
    // Copies the tail behind the last entry, or the whole code when the table has no entries.
    out.putuNbytes(static_cast<long>(length - position), old + position);
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_Code& code) {
    KODEX_RECOVERY_POINT(out);
    if (!(code.parsed && code.modified)) return out << static_cast<const JB_Attribute&>(code);
    // Computed before the first byte goes out. On changed code this also runs the layout check, so
    // a layout that is refused there leaves no half-written attribute in the stream.
    unsigned long total = code.getWriteLength();
    out.putu2bytes(code.getNameIndex());
    out.putu4bytes(static_cast<uint32_t>(total - JB_Attribute::HEADER_LENGTH));
    out.putu2bytes(code.getMaxStack());
    out.putu2bytes(code.getMaxLocals());
    if (code.changedCode) {
        code.updateCodeChangeTable();
        JB_CHECK_RETURN(code.changeTable != nullptr, out);
        // Added as a signed value because the total can be negative.
        out.putu4bytes(
            static_cast<uint32_t>(static_cast<long>(code.getCodeLength()) + code.changeTable->getTotal()));
        code.writeCode(out);
    } else {
        JB_CHECK_RETURN(code.changeTable == nullptr, out);
        out.putu4bytes(static_cast<uint32_t>(code.getCodeLength()));
        out.putuNbytes(static_cast<long>(code.getCodeLength()), code.getAttribute() + JB_Code::CODE_OFFSET);
    }
    code.exceptionTable.write(out);
    JB_CHECK_RETURN(code.codeAttributes.getCount() < 65536, out);
    // A rebuilt body leaves out type annotations: their code offsets are not re-mapped.
    unsigned long kept = 0;
    // The count stands ahead of the attributes in the stream, so they are counted in a pass of
    // their own. The test must match the one in the writing loop below.
    forEach(code.codeAttributes, [&](void* p) {
        if (!code.changedCode ||
            !JB_OffsetCodeAttribute::droppedFromRebuiltCode(*static_cast<const JB_CodeAttribute*>(p)))
            ++kept;
    });
    out.putu2bytes(static_cast<uint16_t>(kept));
    // The return inside the lambda skips one attribute, not the rest. Offset attributes go through
    // their own operator, which can emit the remapped form, while the others are written as plain
    // attributes.
    forEach(code.codeAttributes, [&](void* p) {
        const JB_CodeAttribute* a = static_cast<const JB_CodeAttribute*>(p);
        const JB_OffsetCodeAttribute* o = JB_OffsetCodeAttribute::of(a);
        if (p == code.lineNumberTable)
            out << *static_cast<const JB_LineNumberTable*>(p);
        else if (code.changedCode && JB_OffsetCodeAttribute::droppedFromRebuiltCode(*a))
            return;
        else if (o != nullptr)
            out << *o;
        else
            out << *static_cast<const JB_Attribute*>(p);
    });
    return out;
}

// Lists the parsed instructions without pending edits. A line number is printed only where it
// differs from the one before, and as the comparison starts from 0, instructions without a line
// show none.
std::ostream& operator<<(std::ostream& os, const JB_Code& code) {
    JB_MemberInfo* member = code.getMember();
    JB_CHECK_RETURN(member != NULL, os);
    os << "Method " << *member << "\n";
    unsigned short last = 0;
    forEach(code.getInstructionList(), [&](void* p) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(p);
        os << '\t';
        if (i->getLineNumber() != last)
            os << std::setw(6) << i->getLineNumber();
        else
            os << ' ';
        last = i->getLineNumber();
        os << *i << "\n";
    });
    // Read directly, which works because getInstructionList above has already brought in the level
    // that fills this table.
    return os << code.exceptionTable;
}

// Peeks at the name of the next attribute through a const stream, so the reader that follows still
// has to consume it.
bool nextIsCode(const ByteCodeIStream& in, const JB_ConstantPool& pool) {
    return nextAttributeIs(in, pool, JB_Code::ATTRIBUTE_NAME);
}
