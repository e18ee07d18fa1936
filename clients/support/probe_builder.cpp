/*
 * Builds a run of bytecode in a pending list and then places it beside an existing instruction.
 * The push, call and opcode steps work on that one list and return the builder, so a chain reads
 * in the order the steps are made. The run stays apart from the target's own lists until an insert
 * call moves it there and marks the target as modified.
 */
#include "probe_builder.h"

#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"
#include "JB_Signature.h"

namespace zvclient {

namespace {
constexpr int kMaxArguments = 4;
}

ProbeBuilder& ProbeBuilder::pushInt(int32_t value) {
    // Widening through intptr_t keeps the sign: -1 becomes a slot with all bits set.
    uintptr_t slot = static_cast<uintptr_t>(static_cast<intptr_t>(value));
    code_.generateParameterPassingInstructions(pending_, JB_Signature("(I)V"), &slot);
    return *this;
}

ProbeBuilder& ProbeBuilder::callStatic(const char* owner, const char* name, const char* descriptor,
                                       const int32_t* args) {
    JB_ConstantPool* pool = code_.getConstantPool();
    if (pool == nullptr) return *this;
    JB_Signature signature(descriptor);
    unsigned short methodref = pool->getConstantMethodref(owner, name, signature);
    uintptr_t slots[kMaxArguments] = {};
    unsigned long count = signature.getNumArguments();
    // With null args the slots keep their zeros, so the call is generated with zero arguments.
    for (unsigned long i = 0; i < count && i < kMaxArguments && args != nullptr; ++i)
        slots[i] = static_cast<uintptr_t>(static_cast<intptr_t>(args[i]));
    code_.generateMethodCallingInstructions(pending_, methodref, count == 0 ? nullptr : slots);
    return *this;
}

ProbeBuilder& ProbeBuilder::op(uint8_t opcode) {
    JB_Instruction instruction(opcode);
    JB_Instruction* copy = code_.addInstruction(instruction);
    if (copy != nullptr) pending_.append(copy);
    return *this;
}

void ProbeBuilder::insertBefore(JB_Instruction* at) {
    // The run goes behind whatever the before list already holds, next to the instruction itself.
    at->getBeforeList().moveAppend(pending_);
    at->setModified();
}

void ProbeBuilder::insertAfter(JB_Instruction* at) {
    at->getAfterList().movePrepend(pending_);
    at->setModified();
}

}  // namespace zvclient
