// Constant-pool entries that name a module (tag 19) or a package (tag 20) through a Utf8 index; they
// appear in module-info classes. Kept and written as read. One thread at a time, like its model.
#ifndef KODEX_JB_CONSTANT_MODULE_H
#define KODEX_JB_CONSTANT_MODULE_H

#include <stdint.h>

#include "JB_ConstantPoolEntry.h"

class KODEX_EXPORT JB_ConstantNamedUnit : public JB_ConstantPoolEntry {
  public:
    explicit JB_ConstantNamedUnit(JB_ConstantPoolType tag) : JB_ConstantPoolEntry(tag), nameIndex(0) {}
    bool isValid() const override;
    // The text of the name's Utf8, null when the index leads to none.
    const char* getName() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint16_t getNameIndex() const { return nameIndex; }

  private:
    uint16_t nameIndex;
};

class KODEX_EXPORT JB_ConstantModule : public JB_ConstantNamedUnit {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(10, 10);
    JB_ConstantModule() : JB_ConstantNamedUnit(CONSTANT_Module) {}
};

class KODEX_EXPORT JB_ConstantPackage : public JB_ConstantNamedUnit {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(20, 10);
    JB_ConstantPackage() : JB_ConstantNamedUnit(CONSTANT_Package) {}
};

#endif
