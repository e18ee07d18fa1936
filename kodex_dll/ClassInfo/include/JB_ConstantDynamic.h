// Constant-pool entries computed by a bootstrap method: Dynamic (tag 17, a constant) and InvokeDynamic
// (tag 18, a call site). Both hold the index of their bootstrap method (in the class's BootstrapMethods
// attribute, not checked here) and of a NameAndType. Kept and written as read. Single-threaded.
#ifndef KODEX_JB_CONSTANT_DYNAMIC_H
#define KODEX_JB_CONSTANT_DYNAMIC_H

#include <stdint.h>

#include "JB_ConstantPoolEntry.h"

class KODEX_EXPORT JB_ConstantBootstrapRef : public JB_ConstantPoolEntry {
  public:
    explicit JB_ConstantBootstrapRef(JB_ConstantPoolType tag)
        : JB_ConstantPoolEntry(tag), bootstrapIndex(0), nameAndTypeIndex(0) {}
    // The name-and-type index leads to a NameAndType.
    bool isValid() const override;
    // The name of the NameAndType, null when the index leads to none.
    const char* getName() const override;
    // Its descriptor; fails without a message when the index leads to no NameAndType.
    JB_Signature getSignature() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint16_t getBootstrapIndex() const { return bootstrapIndex; }
    uint16_t getNameAndTypeIndex() const { return nameAndTypeIndex; }

  private:
    uint16_t bootstrapIndex;
    uint16_t nameAndTypeIndex;
};

class KODEX_EXPORT JB_ConstantDynamic : public JB_ConstantBootstrapRef {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(10, 10);
    JB_ConstantDynamic() : JB_ConstantBootstrapRef(CONSTANT_Dynamic) {}
};

class KODEX_EXPORT JB_ConstantInvokeDynamic : public JB_ConstantBootstrapRef {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(30, 10);
    JB_ConstantInvokeDynamic() : JB_ConstantBootstrapRef(CONSTANT_InvokeDynamic) {}
};

#endif
