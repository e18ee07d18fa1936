// Constant-pool entries for method handles (tag 15: a reference kind and the index of a field or method
// reference) and method types (tag 16: the index of a method descriptor). Kept and written as read; the
// library never adds them. One thread at a time, like its model.
#ifndef KODEX_JB_CONSTANT_METHOD_HANDLE_H
#define KODEX_JB_CONSTANT_METHOD_HANDLE_H

#include <stdint.h>

#include "JB_ConstantPoolEntry.h"

class KODEX_EXPORT JB_ConstantMethodHandle : public JB_ConstantPoolEntry {
  public:
    // Reference kinds 1-4 name fields (get/put, static or not), 5-9 methods.
    static const uint8_t REF_getField = 1;
    static const uint8_t REF_invokeInterface = 9;

    KODEX_CONSTANT_ENTRY_MEMBERS(20, 10);
    JB_ConstantMethodHandle()
        : JB_ConstantPoolEntry(CONSTANT_MethodHandle), referenceKind(0), referenceIndex(0) {}
    // A known kind whose index leads to a reference of the matching sort.
    bool isValid() const override;
    // Those of the referenced field or method; null when the index leads to no reference.
    const char* getClassName() const override;
    const char* getName() const override;
    JB_Signature getSignature() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint8_t getReferenceKind() const { return referenceKind; }
    uint16_t getReferenceIndex() const { return referenceIndex; }

  private:
    const JB_ConstantPoolEntry* reference() const;

    uint8_t referenceKind;
    uint16_t referenceIndex;
};

class KODEX_EXPORT JB_ConstantMethodType : public JB_ConstantPoolEntry {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(20, 10);
    JB_ConstantMethodType() : JB_ConstantPoolEntry(CONSTANT_MethodType), descriptorIndex(0) {}
    bool isValid() const override;
    // The descriptor; fails without a message when the index leads to no Utf8.
    JB_Signature getSignature() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint16_t getDescriptorIndex() const { return descriptorIndex; }

  private:
    uint16_t descriptorIndex;
};

#endif
