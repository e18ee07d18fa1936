// The Code attribute of one method. This level keeps the body as read: header fields (max stack, max
// locals, code length) are read and written in place in the body, and the code, exception table and
// the code's own attributes are written back byte for byte. parse() checks that the body's structure
// fits its length. Comes from JB_MethodInfo::codePool; single-threaded, like the rest of the library.
#ifndef KODEX_JB_CODE_H
#define KODEX_JB_CODE_H

#include <stdint.h>

#include <ostream>

#include "FixedSizeHeap.h"
#include "JB_Attribute.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class JB_ConstantPool;
class JB_MethodInfo;

class KODEX_EXPORT JB_Code : public JB_MemberAttribute {
  public:
    KODEX_DECLARE_HEAP(500, 250);
    static const char* const ATTRIBUTE_NAME;  // "Code"
    static const uint32_t MAX_STACK_OFFSET = 0;
    static const uint32_t MAX_LOCALS_OFFSET = 2;
    static const uint32_t CODE_LENGTH_OFFSET = 4;
    static const uint32_t CODE_OFFSET = 8;
    static const uint32_t CODE_HEADER_LENGTH = 8;
    static const uint32_t MAX_CODE_LENGTH = 65535;
    static const uint32_t ATTRIBUTE_COUNT_FIELD_SIZE = 2;
    static const uint32_t EXCEPTION_ENTRY_SIZE = 8;
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_Code() { initialize0(); }
    void initialize() override;
    void finalize() override;

    // Attaches the code to its pool and method and names the attribute "Code".
    void reinitialize(JB_ConstantPool* p, JB_MethodInfo* m);

    // Checks the body's structure: header, code, exception table and attributes fill it exactly.
    void parse() const;
    bool isParsed() const { return parsed; }

    unsigned long getCodeLength() const;
    unsigned short getMaxStack() const;
    unsigned short getMaxLocals() const;
    void setMaxStack(unsigned short v);
    void setMaxLocals(unsigned short v);
    // Entries of the exception table as read (parses first).
    unsigned short getExceptionTableLength() const;
    // Code attributes as read (parses first).
    unsigned short getCodeAttributeCount() const;

    void initialize0() { parsed = false; }
    void finalize0() {}

    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_Code& code);

  private:
    void parse0();
    uint32_t exceptionTableOffset() const { return CODE_OFFSET + static_cast<uint32_t>(getCodeLength()); }

    bool parsed;
};

// True when the attribute at the stream position is named "Code"; the stream does not move.
KODEX_EXPORT bool nextIsCode(const ByteCodeIStream& in, const JB_ConstantPool& pool);
// The raw level writes the attribute as read.
KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_Code& code);
// "Method ", the owning method and a line break.
KODEX_EXPORT std::ostream& operator<<(std::ostream& out, const JB_Code& code);

#endif
