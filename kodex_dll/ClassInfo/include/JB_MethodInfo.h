// A method of a class model: the member basics plus at most one Code attribute (its JB_Code, also held
// in the attribute list, first). Comes from JB_ClassInfo::methodInfoPool; its code from codePool.
// Single-threaded.
#ifndef KODEX_JB_METHOD_INFO_H
#define KODEX_JB_METHOD_INFO_H

#include "FixedSizeHeap.h"
#include "JB_MemberInfo.h"
#include "OpcodeInfo.h"

class JB_Code;
class JB_ExceptionTable;
class JB_Instruction;
class JB_LineNumberTable;

class KODEX_EXPORT JB_MethodInfo : public JB_MemberInfo {
  public:
    KODEX_DECLARE_HEAP(500, 250);
    static const char* const CLINIT_METHOD_NAME;         // "<clinit>"
    static const char* const INIT_METHOD_NAME;           // "<init>"
    static const char* const MAIN_METHOD_NAME;           // "main"
    static const char* const FINALIZE_METHOD_NAME;       // "finalize"
    static const char* const CLINIT_METHOD_SIGNATURE;    // "()V"
    static const char* const MAIN_METHOD_SIGNATURE;      // "([Ljava/lang/String;)V"
    static const char* const FINALIZE_METHOD_SIGNATURE;  // "()V"
    static kodex::PerThread<ObjectPool*> codePool;
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_MethodInfo() { initialize0(); }
    ~JB_MethodInfo() override;
    void initialize() override;
    void finalize() override;

    bool hasCode() const { return code != nullptr; }
    JB_Code* getCode() { return code; }
    const JB_Code* getCode() const { return code; }
    bool isUserCreated() const { return userCreated; }
    JB_Code* addCode0(bool parsed = false);  // check "!hasCode()"; parsed: the Code attribute is read next
    // A body for a method without one (an existing body is returned unchanged, the argument ignored).
    JB_Code* addCode(const JB_Instruction& instr);
    JB_Code* addCode(const JB_LinkList& instrs);
    // A body of the one return instruction that matches the return type.
    JB_Code* addCode();

    // A static call of className.methodName (descriptor sig) with the variable arguments as constants,
    // at method entry / before every return; check "hasCode()".
    void addBefore(const char* className, const char* methodName, JB_Signature sig, ...);
    void addAfter(const char* className, const char* methodName, JB_Signature sig, ...);

    unsigned short getMaxStack() const;   // check "hasCode()"
    unsigned short getMaxLocals() const;  // check "hasCode()"
    void setMaxStack(unsigned short v);
    void setMaxLocals(unsigned short v);

    // Enumerations of the body (parsed on demand; check "hasCode()"); they belong to the code.
    JB_Enumeration* getInstructions();
    JB_Enumeration* getInstructionsByLine();
    JB_Enumeration* getInstructionsByType(JB_InstructionType type);
    JB_Enumeration* getBasicBlocks();
    // Null without code.
    JB_ExceptionTable* getExceptionTable();
    const JB_ExceptionTable* getExceptionTable() const;
    JB_LineNumberTable* getLineNumberTable();
    const JB_LineNumberTable* getLineNumberTable() const;
    bool hasExceptionTable() const;
    bool hasLineNumberTable() const;
    long getRemainingCapacity() const;
    void adjustOffsets();

    bool isConstructor() const;
    bool isClassInitMethod() const;
    bool isMainMethod() const;
    bool isFinalizeMethod() const;

    void initialize0() {
        code = nullptr;
        userCreated = true;
    }
    void finalize0();

    friend KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_MethodInfo& method);
    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_MethodInfo& method);

  private:
    // The name is name and the signature text starts with sig over the signature's own length.
    bool matches(const char* name, const char* sig) const;

    JB_Code* code;
    bool userCreated;
};

KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_MethodInfo& method);
KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_MethodInfo& method);

#endif
