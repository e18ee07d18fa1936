// The ConstantValue attribute of a field: a two-byte body holding a constant-pool index (not checked
// against the pool). Writes through a read attribute change the class-file bytes in place. Single-threaded.
#ifndef KODEX_JB_CONSTANT_VALUE_H
#define KODEX_JB_CONSTANT_VALUE_H

#include "JB_Attribute.h"

class ByteCodeIStream;
class JB_FieldInfo;

class KODEX_EXPORT JB_ConstantValue : public JB_MemberAttribute {
  public:
    KODEX_DECLARE_HEAP(10, 10);
    static const char* const ATTRIBUTE_NAME;  // "ConstantValue"
    static const uint32_t ATTRIBUTE_LENGTH = 2;
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    // parsed false makes a fresh attribute (name, length 2, a body whose value is not set yet).
    void reinitialize(JB_ConstantPool* p, JB_FieldInfo* f, bool parsed);
    uint16_t getConstantValueIndex() const;
    void setConstantValueIndex(uint16_t index);
};

KODEX_EXPORT bool nextIsConstantValue(const ByteCodeIStream& in, const JB_ConstantPool& pool);

#endif
