/*
 * Keeps the body of one class-file method as a pooled JB_Code, held both by the code field and by
 * the attribute list. A body arrives either from operator>>, when the next attribute is Code, or
 * from an addCode overload that starts it with given instructions, and both routes go through
 * addCode0. The forwarding methods open a recovery point and pass the call to the body; some
 * demand that it exists, others answer null, zero or false without one. finalize0 hands the body
 * back to codePool, so class_init must have run on the thread before a body is added.
 */
#include "JB_MethodInfo.h"

#include <stdarg.h>
#include <string.h>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Instruction.h"
#include "JB_LineNumberTable.h"
#include "ObjectPool.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_MethodInfo)
kodex::PerThread<ObjectPool*> JB_MethodInfo::codePool KODEX_THREAD_SLOT;

const char* const JB_MethodInfo::CLINIT_METHOD_NAME = "<clinit>";
const char* const JB_MethodInfo::INIT_METHOD_NAME = "<init>";
const char* const JB_MethodInfo::MAIN_METHOD_NAME = "main";
const char* const JB_MethodInfo::FINALIZE_METHOD_NAME = "finalize";
const char* const JB_MethodInfo::CLINIT_METHOD_SIGNATURE = "()V";
const char* const JB_MethodInfo::MAIN_METHOD_SIGNATURE = "([Ljava/lang/String;)V";
const char* const JB_MethodInfo::FINALIZE_METHOD_SIGNATURE = "()V";

void* JB_MethodInfo::allocate() {
    // The void pointer carries the address of the Finalizable part, so users must cast back
    // through Finalizable first, as deallocate does. A direct cast to JB_MethodInfo would go wrong
    // if the two addresses differ.
    return static_cast<Finalizable*>(new JB_MethodInfo());
}

void JB_MethodInfo::deallocate(void* p) {
    delete static_cast<JB_MethodInfo*>(static_cast<Finalizable*>(p));
}

void JB_MethodInfo::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_MethodInfo), HEAP_CAPACITY, HEAP_INCREMENT);
    codePool = new ObjectPool(JB_Code::allocate, JB_Code::deallocate, true, true);
}

void JB_MethodInfo::class_fini() {
    delete codePool;
    // The destructor tests this null, so a method destroyed after class_fini doesn't release its
    // body into a deleted pool.
    codePool = nullptr;
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_MethodInfo, JB_MethodInfo);

JB_MethodInfo::~JB_MethodInfo() {
    // Covers a method destroyed without finalize; after finalize the code field is null and
    // nothing is released twice.
    if (code != nullptr && codePool != nullptr) finalize0();
}

void JB_MethodInfo::initialize() {
    JB_MemberInfo::initialize();
    initialize0();
}

void JB_MethodInfo::finalize() {
    // The body leaves the attribute list before the base class finalizes, so the base never meets
    // an attribute that belongs to codePool.
    finalize0();
    JB_MemberInfo::finalize();
}

void JB_MethodInfo::finalize0() {
    if (code == nullptr) return;
    // A non-null code is also in the attribute list, so a failed removal means the two have
    // drifted apart. Unlinking comes before the release because the list would otherwise still
    // point at an object the pool may hand out again.
    const int retval = attributes.remove(code);
    JB_CHECK(retval != false);
    codePool->releaseObject(static_cast<Finalizable*>(code));
    code = nullptr;
}

// Attaches an empty pooled body, at most one per method. When the pool has no object to give, the
// result is null and both the field and the list stay as they were. The parsed flag is passed on
// to reinitialize; operator>> sets it because the content follows from the stream.
JB_Code* JB_MethodInfo::addCode0(bool parsed) {
    JB_CHECK(!hasCode());
    void* obj = codePool->getObject();
    if (obj == nullptr) return nullptr;
    // The body is linked in before the checks and the reinitialize below, so if one of those
    // fails, finalize0 can still find it and return it to the pool.
    code = static_cast<JB_Code*>(static_cast<Finalizable*>(obj));
    attributes.prepend(code);
    JB_ConstantPool* pool = getConstantPool();
    JB_CHECK(pool != NULL);
    code->reinitialize(pool, this, parsed);
    return code;
}

namespace {

// A method that already has a body keeps it and ignores the instructions. Runs inside the caller's
// recovery scope.
template <class Initial>
JB_Code* addCodeOnce(JB_MethodInfo& method, const Initial& initial) {
    if (method.hasCode()) return method.getCode();
    JB_Code* code = method.addCode0();
    if (code == nullptr) return nullptr;
    code->setInitialInstructions(initial);
    // Reached just for a newly built body; the early return for an existing one doesn't mark the
    // class.
    method.getClass()->setModified();
    return code;
}

}  // namespace

JB_Code* JB_MethodInfo::addCode(const JB_Instruction& instr) {
    KODEX_RECOVERY_POINT(nullptr);
    return addCodeOnce(*this, instr);
}

JB_Code* JB_MethodInfo::addCode(const JB_LinkList& instrs) {
    KODEX_RECOVERY_POINT(nullptr);
    return addCodeOnce(*this, instrs);
}

namespace {

// The return instruction for the return type that follows ')' in a method descriptor.
OpcodeType returnOpcodeFor(char type) {
    // The JVM keeps boolean, byte, char and short values as int on the operand stack, hence the
    // shared ireturn. Arrays are references, so a method returning [B gets areturn.
    switch (type) {
        case 'B':
        case 'C':
        case 'I':
        case 'S':
        case 'Z':
            return 172;  // ireturn
        case 'J':
            return 173;  // lreturn
        case 'F':
            return 174;  // freturn
        case 'D':
            return 175;  // dreturn
        case 'L':
        case '[':
            return 176;  // areturn
        default:
            return 177;  // return
    }
}

// Argument slots for a call with constant arguments: a descriptor has at most 255.
const unsigned long kMaxCallArguments = 255;

}  // namespace

JB_Code* JB_MethodInfo::addCode() {
    KODEX_RECOVERY_POINT(nullptr);
    if (hasCode()) return code;
    const JB_Signature sig = getSignature();
    // For (I)J, close points at the ')' and close[1] is 'J', so the first instruction is 173,
    // lreturn. A text that doesn't start with '(' or has no ')' fails silently and adds no body.
    const char* close = sig.getDescriptor() == '(' ? strchr(sig.getText(), ')') : nullptr;
    if (close == nullptr) {
        kodex::failSilently();
        return nullptr;
    }
    return addCode(JB_Instruction(returnOpcodeFor(close[1])));
}

void JB_MethodInfo::addBefore(const char* className, const char* methodName, JB_Signature sig, ...) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(hasCode());
    uintptr_t slots[kMaxCallArguments];
    va_list ap;
    va_start(ap, sig);
    // The variable arguments are flattened into an array because the JB_Code overload takes a
    // plain pointer. The array lives on this frame and is valid only until that call returns.
    JB_Code::collectArguments(sig, ap, slots, kMaxCallArguments);
    va_end(ap);
    code->addBefore(className, methodName, sig, static_cast<void*>(slots));
}

void JB_MethodInfo::addAfter(const char* className, const char* methodName, JB_Signature sig, ...) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(hasCode());
    uintptr_t slots[kMaxCallArguments];
    va_list ap;
    // va_start has to name sig, the last named parameter, so a parameter added after it must be
    // named here instead.
    va_start(ap, sig);
    JB_Code::collectArguments(sig, ap, slots, kMaxCallArguments);
    va_end(ap);
    code->addAfter(className, methodName, sig, static_cast<void*>(slots));
}

JB_Enumeration* JB_MethodInfo::getInstructions() {
    KODEX_RECOVERY_POINT(nullptr);
    // A body is a precondition for the enumeration getters, whereas the table getters below treat
    // its absence, as in an abstract method, as an ordinary null.
    JB_CHECK(hasCode());
    return code->getInstructions();
}

JB_Enumeration* JB_MethodInfo::getInstructionsByLine() {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(hasCode());
    return code->getInstructionsByLine();
}

JB_Enumeration* JB_MethodInfo::getInstructionsByType(JB_InstructionType type) {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(hasCode());
    return code->getInstructionsByType(type);
}

JB_Enumeration* JB_MethodInfo::getBasicBlocks() {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(hasCode());
    return code->getBasicBlocks();
}

JB_ExceptionTable* JB_MethodInfo::getExceptionTable() {
    KODEX_RECOVERY_POINT(nullptr);
    if (!hasCode()) return nullptr;
    // Parsing comes first so that the table is read from a parsed body. The pointer returned leads
    // into the body itself, so it must not be used once finalize0 has released that body.
    code->parse();
    return &code->getExceptionTable();
}

const JB_ExceptionTable* JB_MethodInfo::getExceptionTable() const {
    KODEX_RECOVERY_POINT(nullptr);
    if (!hasCode()) return nullptr;
    code->parse();
    // In a const method the code pointer is const but the object behind it isn't, so the cast is
    // what selects the const overload.
    return &static_cast<const JB_Code*>(code)->getExceptionTable();
}

JB_LineNumberTable* JB_MethodInfo::getLineNumberTable() {
    KODEX_RECOVERY_POINT(nullptr);
    if (!hasCode()) return nullptr;
    code->parse();
    return code->getLineNumberTable();
}

const JB_LineNumberTable* JB_MethodInfo::getLineNumberTable() const {
    KODEX_RECOVERY_POINT(nullptr);
    if (!hasCode()) return nullptr;
    code->parse();
    return static_cast<const JB_Code*>(code)->getLineNumberTable();
}

bool JB_MethodInfo::hasExceptionTable() const {
    KODEX_RECOVERY_POINT(false);
    return hasCode() && code->hasExceptionTable();
}

bool JB_MethodInfo::hasLineNumberTable() const {
    KODEX_RECOVERY_POINT(false);
    return hasCode() && code->hasLineNumberTable();
}

long JB_MethodInfo::getRemainingCapacity() const {
    KODEX_RECOVERY_POINT(0);
    // Zero also stands for a method without a body, so callers who need to tell that from a full
    // one must ask hasCode.
    return hasCode() ? code->getRemainingCapacity() : 0;
}

void JB_MethodInfo::adjustOffsets() {
    KODEX_RECOVERY_POINT_VOID();
    if (hasCode()) code->adjustOffsets();
}

unsigned short JB_MethodInfo::getMaxStack() const {
    KODEX_RECOVERY_POINT(0);
    JB_CHECK(hasCode());
    return code->getMaxStack();
}

unsigned short JB_MethodInfo::getMaxLocals() const {
    KODEX_RECOVERY_POINT(0);
    JB_CHECK(hasCode());
    return code->getMaxLocals();
}

void JB_MethodInfo::setMaxStack(unsigned short v) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(hasCode());
    // The class is marked before the value changes, so the mark is already in place if setMaxStack
    // fails.
    getClass()->setModified();
    code->setMaxStack(v);
}

void JB_MethodInfo::setMaxLocals(unsigned short v) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(hasCode());
    getClass()->setModified();
    code->setMaxLocals(v);
}

bool JB_MethodInfo::matches(const char* name, const char* sig) const {
    KODEX_RECOVERY_POINT(false);
    const char* own = getName();
    if (own == nullptr || strcmp(own, name) != 0) return false;
    // A null sig asks for a match by name alone, which isConstructor uses because constructors may
    // take any arguments.
    if (sig == nullptr) return true;
    JB_Signature s = getSignature();
    return strncmp(s.getText(), sig, s.getLength()) == 0;
}

bool JB_MethodInfo::isConstructor() const {
    // One of these flags is enough to rule the method out: a private <init> passes, a static one
    // doesn't.
    const unsigned short excluded = JB_AccessFlags::ACC_FINAL | JB_AccessFlags::ACC_STATIC |
                                    JB_AccessFlags::ACC_SYNCHRONIZED | JB_AccessFlags::ACC_NATIVE |
                                    JB_AccessFlags::ACC_ABSTRACT;
    return (getAccessFlags().getValue() & excluded) == 0 && matches(INIT_METHOD_NAME, nullptr);
}

bool JB_MethodInfo::isClassInitMethod() const {
    return matches(CLINIT_METHOD_NAME, CLINIT_METHOD_SIGNATURE);
}

bool JB_MethodInfo::isMainMethod() const {
    // Only the static flag is tested, so a main that isn't public matches too.
    return getAccessFlags().isStatic() && matches(MAIN_METHOD_NAME, MAIN_METHOD_SIGNATURE);
}

bool JB_MethodInfo::isFinalizeMethod() const {
    return getAccessFlags().isProtected() && matches(FINALIZE_METHOD_NAME, FINALIZE_METHOD_SIGNATURE);
}

ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_MethodInfo& method) {
    method.userCreated = false;
    const uint32_t count = method.readHeader(in);
    for (uint32_t i = 0; i < count; ++i) {
        JB_ConstantPool* pool = method.getConstantPool();
        // The kind of attribute is settled before its bytes are read, since a Code attribute needs
        // a pooled JB_Code and others go through addAttribute0. A second Code attribute in the
        // same method fails the hasCode check in addCode0.
        JB_Attribute* attr = nextIsCode(in, *pool) ? static_cast<JB_Attribute*>(method.addCode0(true))
                                                   : method.addAttribute0();
        // Without an object to read into, the loop stops here and the remaining attributes stay
        // unread.
        if (attr == nullptr) return in;
        in >> *attr;
    }
    return in;
}

namespace {

// The downcast relies on writeMember calling back with the method.code it was given, so that
// JB_Code's own output operator writes the body.
void writeCode(ByteCodeOStream& out, JB_MemberAttribute& code) {
    out << static_cast<JB_Code&>(code);
}

}  // namespace

ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_MethodInfo& method) {
    method.writeMember(out, method.code, writeCode);
    return out;
}
