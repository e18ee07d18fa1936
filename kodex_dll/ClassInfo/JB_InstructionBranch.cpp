// Branches: their absolute old target and its re-expression in the new layout.
#include <climits>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "CodeChangeTable.h"
#include "FixedSizeHeap.h"
#include "JB_Code.h"
#include "JB_Instruction.h"
#include "error_registry.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_InstructionBranch)

// A relative offset that does not fit a 2-byte operand is refused: the low bytes alone would jump elsewhere.
const char* const JB_InstructionBranch::kBranchTooFar = "Branch offset does not fit in 16 bits";
KODEX_CLASS_LIFECYCLE(JB_InstructionBranch, JB_InstructionBranch);

void JB_InstructionBranch::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_InstructionBranch), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_InstructionBranch::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void* JB_InstructionBranch::allocate() {
    return new JB_InstructionBranch();
}
void JB_InstructionBranch::deallocate(void* p) {
    delete static_cast<JB_InstructionBranch*>(p);
}

JB_InstructionBranch::JB_InstructionBranch() {
    initialize0();
}

JB_InstructionBranch::~JB_InstructionBranch() {}

void JB_InstructionBranch::initialize() {
    JB_Instruction::initialize();
    initialize0();
}

void JB_InstructionBranch::readOperand(ByteCodeIStream& in, OpcodeType op, const JB_Instruction* previous) {
    JB_InstructionType type = static_cast<JB_InstructionType>(OpcodeInfo::opcInfo[op].type);
    JB_CHECK_RETURN(type == IT_IF || type == IT_GOTO, );
    long length = OpcodeInfo::opcInfo[op].operandLength;
    JB_CHECK_RETURN(length == 2 || length == 4, );
    long at = in.getPosition();
    JB_CHECK_RETURN(at >= 0 && at + length <= in.getBufferLength(), );
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.getBuffer()) + at;
    int32_t offset;
    if (length == 2) {
        offset = static_cast<int16_t>((p[0] << 8) | p[1]);
    } else {
        offset =
            static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                 (static_cast<uint32_t>(p[2]) << 8) | p[3]);
    }
    target = static_cast<uint32_t>(pc + offset);
    JB_Instruction::readOperand(in, op, previous);
}

bool JB_InstructionBranch::newRelativeOffset(const CodeChangeTable& table, long* relative) const {
    JB_CHECK(isBranch());
    if (inserted) {
        // An inserted branch already stands at its new position.
        *relative = static_cast<long>(table.getNewOffset(target)) - pc;
    } else {
        *relative = static_cast<long>(table.mapTarget(target)) - static_cast<long>(table.getNewOffset(pc));
    }
    if (operandSize(1) == 2) return *relative >= SHRT_MIN && *relative <= SHRT_MAX;
    return true;
}

OpcodeType JB_InstructionBranch::invertedCondition(OpcodeType op) {
    // The conditionals come in pairs that differ in their lowest bit: ifeq/ifne .. if_acmpeq/if_acmpne
    // (counted from ifeq), and ifnull/ifnonnull.
    if (op >= OPC_IFEQ && op <= OPC_IF_ACMPNE)
        return static_cast<OpcodeType>(OPC_IFEQ + ((op - OPC_IFEQ) ^ 1));
    return static_cast<OpcodeType>(op ^ 1);
}

void JB_InstructionBranch::writeWidened(ByteCodeOStream& out, const CodeChangeTable& table) const {
    const long at = static_cast<long>(table.getNewOffset(pc));
    const long to = static_cast<long>(table.mapTarget(target));
    if (getType() == IT_GOTO) {
        out.putu1byte(getOpcode() == OPC_GOTO ? OPC_GOTO_W : OPC_JSR_W);
        out.putu4bytes(static_cast<uint32_t>(to - at));
        return;
    }
    // if<not cond> over the goto_w (3 + 5 bytes), then goto_w from its own place to the target.
    const long gotoAt = at + 3;
    out.putu1byte(invertedCondition(getOpcode()));
    out.putu2bytes(static_cast<uint16_t>(3 + 5));
    out.putu1byte(OPC_GOTO_W);
    out.putu4bytes(static_cast<uint32_t>(to - gotoAt));
}

void JB_InstructionBranch::adjustOffset(const CodeChangeTable& table) {
    long relative = 0;
    bool fits = newRelativeOffset(table, &relative);
    // Writing only the low bytes would send the branch somewhere else: refuse the layout instead.
    if (!fits) {
        SignalError(-1, const_cast<char*>(kBranchTooFar));
        JB_CHECK(relative >= SHRT_MIN && relative <= SHRT_MAX);
        return;
    }
    writeBytes(operandPosition(1), operandSize(1), static_cast<unsigned long>(relative));
    setModified();
}
