// Plain instructions: reading, operand access, width changes, copying and printing.
#include "JB_Instruction.h"

#include <cstring>
#include <iomanip>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "FixedSizeHeap.h"
#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "ObjectPool.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_Instruction)
KODEX_CLASS_LIFECYCLE(JB_Instruction, JB_Instruction);
// Supplies the small fixed-size chunks for instructions that own their bytes; those read from a
// class point into its buffer instead.
kodex::PerThread<FixedSizeHeap*> JB_Instruction::contentHeap KODEX_THREAD_SLOT;
// One shared byte for all instructions without content of their own. It must not be written
// through or given back to contentHeap.
unsigned char JB_Instruction::DEFAULT_OPCODE[1] = {OPC_NOP};

namespace {
// The opcode table marks a signed operand by a negative size: -2 stands for two signed bytes. The
// sign has to go before sizes are added up.
unsigned long magnitude(int v) {
    return static_cast<unsigned long>(v < 0 ? -v : v);
}
const OpcodeInfo& row(OpcodeType op) {
    return OpcodeInfo::opcInfo[op];
}
}  // namespace

// ---- storage ----

namespace {
void* allocateList() {
    return static_cast<Finalizable*>(new JB_LinkList());
}
void deallocateList(void* p) {
    delete static_cast<JB_LinkList*>(static_cast<Finalizable*>(p));
}
}  // namespace

kodex::PerThread<ObjectPool*> JB_Instruction::listPool KODEX_THREAD_SLOT;
kodex::PerThread<JB_LinkList*> JB_Instruction::noList KODEX_THREAD_SLOT;

void JB_Instruction::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_Instruction), HEAP_CAPACITY, HEAP_INCREMENT);
    contentHeap = new FixedSizeHeap(CONTENT_CHUNK_SIZE, CONTENT_HEAP_CAPACITY, CONTENT_HEAP_INCREMENT);
    listPool = new ObjectPool(allocateList, deallocateList, true, true);
    noList = new JB_LinkList();
}

void JB_Instruction::class_fini() {
    delete listPool;
    listPool = nullptr;
    delete noList;
    noList = nullptr;
    delete fsHeap;
    fsHeap = nullptr;
    delete contentHeap;
    contentHeap = nullptr;
}

// Lists are taken from the pool on first use, since many instructions can do without one. The
// reference parameter lets the same code serve beforeList and afterList.
JB_LinkList* JB_Instruction::listForEdit(JB_LinkList*& list) {
    if (list == nullptr) list = static_cast<JB_LinkList*>(static_cast<Finalizable*>(listPool->getObject()));
    return list;
}

void JB_Instruction::releaseLists() {
    // The instructions on the lists belong to the code; only the links go.
    if (beforeList != nullptr) listPool->releaseObject(static_cast<Finalizable*>(beforeList));
    if (afterList != nullptr) listPool->releaseObject(static_cast<Finalizable*>(afterList));
    beforeList = afterList = nullptr;
}

void* JB_Instruction::allocate() {
    return new JB_Instruction();
}
void JB_Instruction::deallocate(void* p) {
    delete static_cast<JB_Instruction*>(p);
}

// Gives the instruction its own copy of n bytes, with the rest of the chunk zeroed. The width is
// not touched: a caller copying a wide instruction sets it afterwards.
void JB_Instruction::takeChunk(const unsigned char* src, unsigned long n) {
    JB_CHECK_RETURN(n <= CONTENT_CHUNK_SIZE, );
    unsigned char* chunk = static_cast<unsigned char*>(contentHeap->allocate());
    // At most five bytes, for every inserted instruction: no library call for them.
    for (unsigned long i = 0; i < CONTENT_CHUNK_SIZE; ++i) chunk[i] = i < n ? src[i] : 0;
    // Released only after the copy, so src may even point into the old chunk.
    releaseChunk();
    bytes = chunk;
    length = n;
    ownsContent = true;
}

// Frees only bytes the instruction owns; a pointer into a class buffer is simply dropped.
// Afterwards the instruction is a one-byte nop.
void JB_Instruction::releaseChunk() {
    if (ownsContent && bytes != DEFAULT_OPCODE) contentHeap->deallocate(bytes);
    ownsContent = false;
    bytes = DEFAULT_OPCODE;
    length = 1;
}

// ---- life cycle ----

void JB_Instruction::initialize0() {
    bytes = DEFAULT_OPCODE;
    length = 1;
    width = 1;
    ownsContent = false;
    // Means not read from any code; setWide relies on it.
    pc = -1;
    lineNumber = 0;
    inserted = false;
    edited = false;
    attr = nullptr;
    pool = nullptr;
    beforeList = afterList = nullptr;  // finalize0 gave any lists back first
}

void JB_Instruction::finalize0() {
    releaseChunk();
    releaseLists();
}

JB_Instruction::JB_Instruction() {
    initialize0();
}

JB_Instruction::JB_Instruction(OpcodeType op) {
    initialize0();
    JB_CHECK(row(op).type != IT_SWITCH && row(op).type != IT_RESERVED);
    unsigned char zero[CONTENT_CHUNK_SIZE] = {op, 0, 0, 0, 0};
    // All operands start as zero. For iinc, with two operand bytes, the length is 3.
    takeChunk(zero, static_cast<unsigned long>(row(op).operandLength) + 1);
}

JB_Instruction::JB_Instruction(const JB_Instruction& other) : Finalizable() {
    initialize0();
    // A switch does not fit a chunk; a wide instruction keeps its width so its operands stay whole.
    JB_CHECK_RETURN(!other.isSwitch() && other.getType() != IT_RESERVED, );
    // Confirms that the length agrees with opcode and width. A wide iinc has 2 * 2 + 1 = 5 bytes,
    // which just fills a chunk. The copy starts without pc or owning code.
    JB_CHECK_RETURN(other.length == other.width * magnitude(row(other.getOpcode()).operandLength) + 1, );
    takeChunk(other.bytes, other.length);
    width = other.width;
}

JB_Instruction& JB_Instruction::operator=(const JB_Instruction& other) {
    if (this == &other) return *this;
    JB_CHECK_RETURN(!other.isSwitch() && other.getType() != IT_RESERVED, *this);
    JB_CHECK_RETURN(other.length == other.width * magnitude(row(other.getOpcode()).operandLength) + 1, *this);
    takeChunk(other.bytes, other.length);
    // Unlike the copy constructor, assignment also takes over the position and the owning code.
    // The target keeps its own before and after lists.
    pc = other.pc;
    attr = other.attr;
    width = other.width;
    return *this;
}

void JB_Instruction::initialize() {
    finalize0();
    initialize0();
}

void JB_Instruction::finalize() {
    finalize0();
}

JB_Instruction::~JB_Instruction() {
    finalize0();
}

// ---- reading and writing ----

bool JB_Instruction::read(ByteCodeIStream& in, JB_Code* attrCode, const JB_Instruction* previous) {
    if (ownsContent) releaseChunk();
    long start = in.getPosition();
    JB_CHECK_RETURN(attrCode != NULL, false);
    // An instruction can be read into only once per initialize, which clears attr.
    JB_CHECK_RETURN(attr == NULL, false);
    attr = attrCode;
    pool = attrCode->getConstantPool();
    JB_CHECK_RETURN(pool != NULL, false);
    // The position in the stream serves as the pc, so the stream must begin at the first byte of
    // the code.
    pc = static_cast<int32_t>(start);
    OpcodeType op = in.getu1byte();
    JB_CHECK_RETURN(OpcodeInfo::definedIn(op, pool->getMajorVersion()), false);
    // The wide prefix is an instruction of its own here. It only doubles the operand width of the
    // one after it, and its byte is not part of that one's length.
    if (previous != nullptr && previous->getOpcode() == OPC_WIDE) {
        JB_CHECK_RETURN(JB_canBeWide(op), false);
        width = 2;
    }
    // Only moves the stream past the operands. The bytes are not copied: the instruction points
    // into the stream's buffer, which must therefore outlive it.
    readOperand(in, op, previous);
    bytes = reinterpret_cast<unsigned char*>(in.getBuffer()) + start;
    length = static_cast<unsigned long>(in.getPosition() - start);
    return true;
}

void JB_Instruction::readOperand(ByteCodeIStream& in, OpcodeType op, const JB_Instruction*) {
    JB_InstructionType type = static_cast<JB_InstructionType>(row(op).type);
    JB_CHECK_RETURN(type != IT_SWITCH, );
    // For a wide iinc this is 2 * 2 = 4 bytes, checked against the end of the buffer before they
    // are consumed.
    long n = width * row(op).operandLength;
    JB_CHECK_RETURN(in.getPosition() + n <= in.getBufferLength(), );
    in.getsNbytes(n);
}

void JB_Instruction::write(ByteCodeOStream& out) const {
    out.putuNbytes(getWriteLength(), reinterpret_cast<const char*>(bytes));
}

unsigned long JB_Instruction::getWriteLength() const {
    JB_CHECK(getType() != IT_RESERVED);
    // The length of a switch varies with its padding and number of cases, so it cannot be checked
    // against the opcode table.
    if (isSwitch()) return length;
    JB_CHECK(length == width * magnitude(row(getOpcode()).operandLength) + 1);
    return length;
}

// Peeks at the opcode without moving the stream, so the caller can choose the class of instruction
// before read consumes the byte.
bool JB_Instruction::nextIsSwitch(const ByteCodeIStream& in) {
    JB_CHECK_RETURN(in.getPosition() >= 0 && in.getPosition() < in.getBufferLength(), false);
    OpcodeType op = static_cast<unsigned char>(in.getBuffer()[in.getPosition()]);
    return row(op).type == IT_SWITCH;
}

bool JB_Instruction::nextIsBranch(const ByteCodeIStream& in) {
    JB_CHECK_RETURN(in.getPosition() >= 0 && in.getPosition() < in.getBufferLength(), false);
    OpcodeType op = static_cast<unsigned char>(in.getBuffer()[in.getPosition()]);
    return row(op).type == IT_IF || row(op).type == IT_GOTO;
}

// ---- opcode and width ----

void JB_Instruction::setOpcode(OpcodeType op) {
    JB_CHECK_RETURN(row(op).type != IT_SWITCH && row(op).type != IT_RESERVED, );
    unsigned long newLength = width * magnitude(row(op).operandLength) + 1;
    if (!ownsContent) {
        if (bytes == DEFAULT_OPCODE) {
            // Moves the shared nop into an owned chunk first; otherwise writing the opcode below
            // would change every instruction that uses the shared byte.
            takeChunk(DEFAULT_OPCODE, 1);
        } else {
            // Bytes inside a class image cannot change their length without corrupting the code around them.
            JB_CHECK_RETURN(newLength == length, );
        }
    }
    JB_CHECK_RETURN(newLength <= CONTENT_CHUNK_SIZE && ownsContent, );
    // Operand bytes are not cleared, so whatever the chunk holds is read as operands of the new
    // opcode until they are set.
    length = newLength;
    bytes[OPCODE_OFFSET] = op;
    setModified();
}

// Switches between one-byte and two-byte operands, for owned instructions that have no position
// yet. The wide prefix itself is not added or removed here.
void JB_Instruction::setWide(bool wide) {
    if (wide == isWide()) return;
    OpcodeType op = getOpcode();
    JB_CHECK_RETURN(ownsContent && pc == -1, );
    JB_CHECK_RETURN(JB_canBeWide(op) && row(op).numOperand == (op == OPC_IINC ? 2 : 1), );
    // Operands must be read before width changes, because their place and size depend on it.
    // Widening iinc 5, -1 turns operand bytes 05 FF into 00 05 FF FF.
    unsigned long index = getUnsignedOperand(1);
    long increment = op == OPC_IINC ? getSignedOperand(2) : 0;
    width = wide ? 2 : 1;
    length = width * magnitude(row(op).operandLength) + 1;
    setUnsignedOperand(1, index);
    if (op == OPC_IINC) setSignedOperand(2, increment);
    setModified();
}

// ---- operands ----

unsigned char JB_Instruction::getNumOperand() const {
    return static_cast<unsigned char>(row(getOpcode()).numOperand);
}

unsigned char JB_Instruction::getTotalOperandLength() const {
    return static_cast<unsigned char>(width * row(getOpcode()).operandLength);
}

bool JB_Instruction::isSignedOperand(int operandNum) const {
    JB_CHECK_RETURN(operandNum < MAX_NUM_OPERAND, false);
    JB_CHECK_RETURN(operandNum >= 0, false);
    return row(getOpcode()).fieldSize[operandNum] < 0;
}

// Operands are numbered from 1. The size already includes the width, so callers must not scale it
// again.
unsigned long JB_Instruction::operandSize(int operandNum) const {
    JB_CHECK_RETURN(operandNum < MAX_NUM_OPERAND, 0);
    JB_CHECK_RETURN(operandNum >= 1 && operandNum <= row(getOpcode()).numOperand, 0);
    return magnitude(row(getOpcode()).fieldSize[operandNum]) * width;
}

// Only the operands grow with the width, not the opcode byte, so that byte is taken off before
// scaling and added back. A narrow offset of 2 becomes 2 * (2 - 1) + 1 = 3 when wide.
unsigned long JB_Instruction::operandPosition(int operandNum) const {
    return width * (row(getOpcode()).getOperandOffset(operandNum) - 1) + 1;
}

long JB_Instruction::readBytesSigned(unsigned long pos, unsigned long n) const {
    if (n == 0) return 0;  // after a failed operand check
    unsigned long u = readBytesUnsigned(pos, n);
    // Flipping the sign bit and subtracting it extends the sign without depending on the width of
    // long. For the byte 0xFE: 0xFE ^ 0x80 = 126, and 126 - 128 = -2.
    unsigned long signBit = 1UL << (8 * n - 1);
    return static_cast<long>((u ^ signBit)) - static_cast<long>(signBit);
}

unsigned long JB_Instruction::readBytesUnsigned(unsigned long pos, unsigned long n) const {
    JB_CHECK_RETURN(n > 0 && pos + n <= length, 0);
    unsigned long v = 0;
    // Most significant byte first, as in the class file: 0x01, 0x2C gives 300.
    for (unsigned long i = 0; i < n; ++i) v = (v << 8) | bytes[pos + i];
    return v;
}

// Stores the low n bytes of value, the lowest at the end. Higher bytes are dropped, so the caller
// must make sure the value fits.
void JB_Instruction::writeBytes(unsigned long pos, unsigned long n, unsigned long value) {
    JB_CHECK_RETURN(pos + n <= length, );
    for (unsigned long i = 0; i < n; ++i)
        bytes[pos + n - 1 - i] = static_cast<unsigned char>(value >> (8 * i));
}

long JB_Instruction::getSignedOperand(int operandNum) const {
    unsigned long size = operandSize(operandNum);
    // The accessor must match the signedness in the opcode table; a mismatch is refused rather
    // than read as a different number.
    JB_CHECK_RETURN(isSignedOperand(operandNum), 0);
    return readBytesSigned(operandPosition(operandNum), size);
}

unsigned long JB_Instruction::getUnsignedOperand(int operandNum) const {
    unsigned long size = operandSize(operandNum);
    JB_CHECK_RETURN(!isSignedOperand(operandNum), 0);
    return readBytesUnsigned(operandPosition(operandNum), size);
}

void JB_Instruction::setSignedOperand(int operandNum, long value) {
    unsigned long size = operandSize(operandNum);
    JB_CHECK_RETURN(isSignedOperand(operandNum), );
    // The conversion keeps the two's complement bits, so one writeBytes serves both kinds: -2 in
    // two bytes is FF FE.
    writeBytes(operandPosition(operandNum), size, static_cast<unsigned long>(value));
    setModified();
}

void JB_Instruction::setUnsignedOperand(int operandNum, unsigned long value) {
    unsigned long size = operandSize(operandNum);
    JB_CHECK_RETURN(!isSignedOperand(operandNum), );
    writeBytes(operandPosition(operandNum), size, value);
    setModified();
}

// ---- ownership ----

void JB_Instruction::setCode(JB_Code* code) {
    // An instruction belongs to one code at a time, so a second owner is refused.
    JB_CHECK_RETURN(attr == NULL, );
    JB_CHECK_RETURN(code != nullptr, );
    attr = code;
    pool = code->getConstantPool();
}

void JB_Instruction::setModified() {
    // An instruction not yet attached to any code has no class to mark, and editing it is allowed.
    if (attr == nullptr) return;
    JB_ClassInfo* clazz = attr->getOwningClass();
    JB_CHECK(clazz != NULL);
    if (clazz != nullptr) clazz->setModified();
}

// ---- printing ----

namespace {
void printPlain(std::ostream& os, const JB_Instruction& i) {
    os << std::setw(6) << i.getPC() << ' ' << i.getOpcodeName();
    int num = i.getNumOperand();
    // Prints at most two operands, each through the accessor that matches its signedness.
    for (int n = 1; n <= num && n <= 2; ++n) {
        os << ' ';
        if (i.isSignedOperand(n))
            os << i.getSignedOperand(n);
        else
            os << i.getUnsignedOperand(n);
    }
}
}  // namespace

// Chooses the output by opcode type. The casts are not checked at run time, so an instruction with
// a switch or branch opcode has to be an object of the matching class.
std::ostream& operator<<(std::ostream& os, const JB_Instruction& i) {
    if (i.isSwitch()) return os << static_cast<const JB_InstructionSwitch&>(i);
    if (i.isBranch()) return os << static_cast<const JB_InstructionBranch&>(i);
    printPlain(os, i);
    return os;
}

std::ostream& operator<<(std::ostream& os, const JB_InstructionBranch& i) {
    printPlain(os, i);
    return os << " (Target: " << i.getTarget() << ") ";
}
