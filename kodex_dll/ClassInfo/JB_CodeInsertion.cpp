// Insertion of instructions and generated static calls: before and after single instructions, at method
// entry and before every return. Insertion only makes copies and links; layout happens on write.
#include <cstring>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"
#include "recovery_point.h"

namespace {
const char kStringClass[] = "java/lang/String";
// The variadic forms size their stack arrays by this limit, and collectArguments stops at it even
// if a descriptor lists more parameters.
const unsigned long kMaxArguments = 255;  // a method descriptor has at most 255 parameter slots
}  // namespace

// ---- on one instruction ----

JB_Code* JB_Instruction::ownerForEdit() const {
    // Null means the instruction is not part of a code that belongs to a class, and the insertion
    // must stop. Callers ask before they make copies, because asking also registers the
    // instruction as edited.
    JB_CHECK_RETURN(attr != NULL, nullptr);
    JB_ClassInfo* clazz = attr->getOwningClass();
    JB_CHECK_RETURN(clazz != NULL, nullptr);
    noteEdited();
    return attr;
}

void JB_Instruction::noteEdited() const {
    // An instruction enters the code's edited list at most once, however many insertions it
    // receives. Instructions that were themselves inserted are left out of the list.
    if (edited || inserted || attr == nullptr) return;
    edited = true;
    attr->edited.append(const_cast<JB_Instruction*>(this));
}

void JB_Instruction::addBefore(const JB_Instruction& instr) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Code* code = ownerForEdit();
    if (code == nullptr) return;
    // The code makes the copy, so the caller keeps its own instruction and may pass the same one
    // to several places.
    JB_Instruction* copy = code->addInstruction(instr);
    // Appending keeps the order of the calls: A and then B added before X give A, B, X.
    if (copy != nullptr) listForEdit(beforeList)->append(copy);
    setModified();
}

void JB_Instruction::addAfter(const JB_Instruction& instr) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Code* code = ownerForEdit();
    if (code == nullptr) return;
    JB_Instruction* copy = code->addInstruction(instr);
    // Prepending puts the newest insertion closest to the instruction: A and then B added after X
    // give X, B, A.
    if (copy != nullptr) listForEdit(afterList)->prepend(copy);
    setModified();
}

void JB_Instruction::addBefore(const JB_LinkList& instrs) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Code* code = ownerForEdit();
    if (code == nullptr) return;
    // The copies go straight to the end of the before-list, so the block lands behind earlier
    // insertions and directly in front of this instruction.
    code->addInstruction(instrs, *listForEdit(beforeList));
    setModified();
}

// The block of copies gathers in the code's staging list, then goes to the head of the after-list whole.
void JB_Instruction::addAfter(const JB_LinkList& instrs) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Code* code = ownerForEdit();
    if (code == nullptr) return;
    // Staging is one list shared by the whole code, so leftovers from an earlier use would move
    // along with this block.
    code->staging.removeAll();
    code->addInstruction(instrs, code->staging);
    // Moving the block whole keeps its inner order: A, B added after X, which already has C behind
    // it, give X, A, B, C. Prepending one by one would give X, B, A, C.
    listForEdit(afterList)->movePrepend(code->staging);
    setModified();
}

void JB_Instruction::generateCall(JB_LinkList& out, const char* className, const char* methodName,
                                  JB_Signature signature, void* args) {
    JB_Code* code = ownerForEdit();
    if (code == nullptr) return;
    JB_ConstantPool* p = code->getConstantPool();
    JB_CHECK_RETURN(p != NULL, );
    // The pool reuses an equal Methodref or adds one. It returns 0 when it fails, and the
    // generator refuses that index before it adds an instruction.
    unsigned short methodref = p->getConstantMethodref(className, methodName, signature);
    code->generateMethodCallingInstructions(out, methodref, args);
}

void JB_Instruction::addBefore(const char* className, const char* methodName, JB_Signature signature,
                               void* args) {
    KODEX_RECOVERY_POINT_VOID();
    generateCall(*listForEdit(beforeList), className, methodName, signature, args);
    setModified();
}

void JB_Instruction::addBefore(unsigned short methodref, void* args) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Code* code = ownerForEdit();
    if (code == nullptr) return;
    // The caller already has the pool index, so no search by name takes place. Pushes and call are
    // appended behind what the before-list already holds.
    code->generateMethodCallingInstructions(*listForEdit(beforeList), methodref, args);
    setModified();
}

void JB_Instruction::addAfter(const char* className, const char* methodName, JB_Signature signature,
                              void* args) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Code* code = ownerForEdit();
    if (code == nullptr) return;
    code->staging.removeAll();
    // The generator appends to the list it is given. Written straight to the after-list, the call
    // would land behind earlier insertions instead of right after this instruction, so it goes
    // through staging.
    generateCall(code->staging, className, methodName, signature, args);
    listForEdit(afterList)->movePrepend(code->staging);
    setModified();
}

void JB_Instruction::addBefore(const char* className, const char* methodName, JB_Signature signature, ...) {
    uintptr_t slots[kMaxArguments];
    va_list ap;
    va_start(ap, signature);
    // The variable arguments become one slot per parameter, the same form the void* overload
    // takes, so that both share one generator. Slots beyond the parameters stay unset and are not
    // read.
    JB_Code::collectArguments(signature, ap, slots, kMaxArguments);
    va_end(ap);
    // An ellipsis ranks last in overload resolution, so this call reaches the void* form and does
    // not recurse.
    addBefore(className, methodName, signature, static_cast<void*>(slots));
}

void JB_Instruction::addAfter(const char* className, const char* methodName, JB_Signature signature, ...) {
    uintptr_t slots[kMaxArguments];
    va_list ap;
    va_start(ap, signature);
    // The signature alone decides how many arguments are fetched and with which types, so the
    // values passed must agree with it.
    JB_Code::collectArguments(signature, ap, slots, kMaxArguments);
    va_end(ap);
    addAfter(className, methodName, signature, static_cast<void*>(slots));
}

// ---- on a whole method ----

namespace {
JB_Instruction* firstInstruction(const JB_Code& code) {
    JB_Instruction* first = static_cast<JB_Instruction*>(code.getInstructionList().getHead());
    // A code without instructions has no entry to insert at.
    if (first == nullptr) ::kodex::failSilently();
    return first;
}
}  // namespace

void JB_Code::addBefore(const JB_Instruction& instr) {
    KODEX_RECOVERY_POINT_VOID();
    // Code for the method entry goes to the before-list of the first instruction, behind anything
    // already placed there.
    JB_Instruction* first = firstInstruction(*this);
    if (first != nullptr) first->addBefore(instr);
}

void JB_Code::addBefore(const JB_LinkList& instrs) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Instruction* first = firstInstruction(*this);
    if (first != nullptr) first->addBefore(instrs);
}

void JB_Code::addBefore(const char* className, const char* methodName, JB_Signature signature, void* args) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Instruction* first = firstInstruction(*this);
    if (first != nullptr) first->addBefore(className, methodName, signature, args);
}

void JB_Code::addBefore(unsigned short methodref, void* args) {
    KODEX_RECOVERY_POINT_VOID();
    JB_Instruction* first = firstInstruction(*this);
    if (first != nullptr) first->addBefore(methodref, args);
}

void JB_Code::addBefore(const char* className, const char* methodName, JB_Signature signature, ...) {
    uintptr_t slots[kMaxArguments];
    va_list ap;
    va_start(ap, signature);
    collectArguments(signature, ap, slots, kMaxArguments);
    va_end(ap);
    addBefore(className, methodName, signature, static_cast<void*>(slots));
}

void JB_Code::addAfter(const JB_Instruction& instr) {
    KODEX_RECOVERY_POINT_VOID();
    // Used only as a test for empty code, which counts as a failure. Code that has instructions
    // but no listed return passes and simply gets nothing inserted.
    if (firstInstruction(*this) == nullptr) return;
    // Code placed behind a return would not run, so "after" a method means in front of each
    // instruction listed under IT_RETURN.
    for (JB_LinkList::Node* n = instructionsByType[IT_RETURN].getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        static_cast<JB_Instruction*>(n->data)->addBefore(instr);
}

void JB_Code::addAfter(const JB_LinkList& instrs) {
    KODEX_RECOVERY_POINT_VOID();
    if (firstInstruction(*this) == nullptr) return;
    for (JB_LinkList::Node* n = instructionsByType[IT_RETURN].getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        static_cast<JB_Instruction*>(n->data)->addBefore(instrs);
}

void JB_Code::addAfter(const char* className, const char* methodName, JB_Signature signature, void* args) {
    KODEX_RECOVERY_POINT_VOID();
    if (firstInstruction(*this) == nullptr) return;
    JB_ConstantPool* p = getConstantPool();
    JB_CHECK_RETURN(p != NULL, );
    // The name is resolved once, before the returns are walked, so a method with many returns
    // costs one pool search.
    addAfter(p->getConstantMethodref(className, methodName, signature), args);
}

void JB_Code::addAfter(unsigned short methodref, void* args) {
    KODEX_RECOVERY_POINT_VOID();
    if (firstInstruction(*this) == nullptr) return;
    // Generated once into the staging list; every return receives its own copies of it.
    staging.removeAll();
    generateMethodCallingInstructions(staging, methodref, args);
    // The staged block is read on every pass, so the call in this loop must not use staging
    // itself. The list form of addBefore does not, while the list form of addAfter would empty it.
    for (JB_LinkList::Node* n = instructionsByType[IT_RETURN].getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        static_cast<JB_Instruction*>(n->data)->addBefore(staging);
    // The returns received copies, so the generated originals are still here and have to go before
    // staging is used again.
    staging.removeAll();
}

void JB_Code::addAfter(const char* className, const char* methodName, JB_Signature signature, ...) {
    uintptr_t slots[kMaxArguments];
    va_list ap;
    va_start(ap, signature);
    collectArguments(signature, ap, slots, kMaxArguments);
    va_end(ap);
    addAfter(className, methodName, signature, static_cast<void*>(slots));
}

// ---- call generation ----

void JB_Code::collectArguments(JB_Signature signature, va_list ap, uintptr_t* slots, unsigned long maxSlots) {
    if (signature.getDescriptor() != '(') return;  // reported by the generator
    unsigned long n = signature.getNumArguments();
    // Arguments count from 1 and slots from 0. For (IB)V with 7 and -1, slots[0] is 7 and slots[1]
    // has all bits set.
    for (unsigned long i = 1; i <= n && i <= maxSlots; ++i) {
        char kind = signature.getArgument(i).getDescriptor();
        if (kind == 'L')
            slots[i - 1] = reinterpret_cast<uintptr_t>(va_arg(ap, const char*));
        else if (kind == 'B' || kind == 'S' || kind == 'I')
            slots[i - 1] = static_cast<uintptr_t>(static_cast<intptr_t>(va_arg(ap, int)));
        else
            return;  // unsupported kinds fail in the generator, before any slot is read
    }
}

namespace {
// The bytes of a push: bipush, sipush or an ldc of an Integer constant, the shortest form (iconst_n is
// never used); an ldc or ldc_w of a constant. Plain bytes, so nothing with a destructor is alive while the
// pool is searched.
struct PushBytes {
    unsigned char bytes[3];
    // Either 2 or 3. In the short forms the last byte is only padding and is not emitted.
    unsigned long length;
};

PushBytes loadConstant(unsigned short index) {
    // Plain ldc has one byte for the index, so 255 is the last it can reach. Index 256 becomes
    // ldc_w with the bytes 1 and 0.
    if (index > 255)
        return {{OPC_LDC_W, static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)}, 3};
    return {{OPC_LDC, static_cast<unsigned char>(index), 0}, 2};
}

PushBytes pushInt(JB_ConstantPool& pool, int32_t v) {
    // bipush extends the sign of its byte, so 200 does not fit: its byte 0xC8 would be read as
    // -56. It becomes sipush 0x00 0xC8, while 40000 goes on to an Integer constant.
    if (v >= -128 && v <= 127) return {{OPC_BIPUSH, static_cast<unsigned char>(v), 0}, 2};
    if (v >= -32768 && v <= 32767)
        return {{OPC_SIPUSH, static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}, 3};
    return loadConstant(pool.getConstantInteger(v));
}
}  // namespace

void JB_Code::generateParameterPassingInstructions(JB_LinkList& out, JB_Signature signature, void* args) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK_RETURN(signature.getDescriptor() == '(', );
    JB_ConstantPool* pool = getConstantPool();
    JB_CHECK_RETURN(pool != NULL, );
    // May be null for a method without parameters, since the slots are checked only once a
    // parameter is met.
    const uintptr_t* slots = static_cast<const uintptr_t*>(args);
    // The arguments are walked in the descriptor itself: one pass, and the signature cache stays as it is.
    const char* at = signature.getText() + 1;
    // For (ILjava/lang/String;)V the first round takes 1 character and slot 0, the second 18
    // characters and slot 1, and the closing bracket ends the walk.
    for (unsigned long i = 1; *at != ')'; ++i) {
        unsigned long length = 0;
        // A text that ends before the bracket, or a length of 0 that would keep the loop in place,
        // stops the walk here.
        if (*at == '\0' || !JB_Signature::measure(at, &length) || length == 0) {
            signature.getNumArguments();  // fails the check that says what is wrong with the descriptor
            return;
        }
        JB_CHECK_RETURN(slots != nullptr, );
        JB_Signature arg(at);
        at += length;
        uintptr_t slot = slots[i - 1];
        PushBytes push;
        switch (arg.getDescriptor()) {
            case 'B':
                push = pushInt(*pool, static_cast<int8_t>(slot));
                break;
            case 'S':
                push = pushInt(*pool, static_cast<int16_t>(slot));
                break;
            case 'I':
                push = pushInt(*pool, static_cast<int32_t>(slot));
                break;
            case 'L': {
                const char* name = arg.getText() + 1;
                const char* ptr = std::strchr(name, ';');
                JB_CHECK_RETURN(ptr != NULL, );
                // Both length and text have to match, so java/lang/StringBuilder, with 23
                // characters against 16, is not taken for a String.
                size_t length = static_cast<size_t>(ptr - name);
                // Any other class ends the argument sequence: nothing is pushed for it or after it.
                if (length != sizeof(kStringClass) - 1 || std::strncmp(name, kStringClass, length) != 0)
                    return;
                const char* text = reinterpret_cast<const char*>(slot);
                // A null text is refused and not turned into a null reference.
                JB_CHECK_RETURN(text != nullptr, );
                push = loadConstant(pool->getConstantString(text));
                break;
            }
            default:
                // Characters, booleans, floats, longs, doubles and arrays end here, as no push is
                // written for them.
                JB_CHECK_RETURN(false, );
        }
        addGenerated(out, push.bytes, push.length);
    }
}

void JB_Code::generateMethodCallingInstructions(JB_LinkList& out, unsigned short methodref, void* args) {
    KODEX_RECOVERY_POINT_VOID();
    JB_ConstantPool* pool = getConstantPool();
    JB_CHECK_RETURN(pool != NULL, );
    // The range is tested before the entry is read. The tag test then turns away interface methods
    // and the placeholder positions of the pool.
    JB_CHECK_RETURN(
        methodref > 0 && methodref < pool->getSize() && (*pool)[methodref].getTag() == CONSTANT_Methodref, );
    // The pushes come first and in parameter order, since invokestatic takes its arguments from
    // the operand stack with the last one on top.
    generateParameterPassingInstructions(out, (*pool)[methodref].getSignature(), args);
    // The index is stored high byte first, so 0x0123 gives 0x01 0x23. No pop follows the call, so
    // a value returned by the target would stay on the stack.
    const unsigned char call[3] = {OPC_INVOKESTATIC, static_cast<unsigned char>(methodref >> 8),
                                   static_cast<unsigned char>(methodref)};
    addGenerated(out, call, sizeof call);
}
