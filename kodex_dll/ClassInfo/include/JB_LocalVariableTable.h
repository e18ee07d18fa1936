// LocalVariableTable and LocalVariableTypeTable (one layout: start, length, name, descriptor or
// signature, slot). Re-encoded for a rebuilt body: the start through the position mapping, the end
// through the range mapping, the length recomputed. Owned by its JB_Code; single-threaded.
#ifndef KODEX_JB_LOCAL_VARIABLE_TABLE_H
#define KODEX_JB_LOCAL_VARIABLE_TABLE_H

#include "JB_OffsetCodeAttribute.h"

class KODEX_EXPORT JB_LocalVariableTable final : public JB_OffsetCodeAttribute {
  public:
    static const char* const ATTRIBUTE_NAME;       // "LocalVariableTable"
    static const char* const TYPE_ATTRIBUTE_NAME;  // "LocalVariableTypeTable"
    static const unsigned long ENTRY_SIZE = 10;
    JB_LocalVariableTable() = default;

  protected:
    ~JB_LocalVariableTable() override = default;
    bool encode(const CodeChangeTable& table, std::vector<unsigned char>& out) const override;
};

#endif
