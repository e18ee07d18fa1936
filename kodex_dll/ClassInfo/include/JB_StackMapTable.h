// The StackMapTable attribute of a Code attribute: the verifier's frames at branch targets and handlers.
// Re-encoded for a rebuilt body: each frame moves through the target mapping (where branches to it land),
// offset deltas are recomputed (a compact frame widens when its delta no longer fits), and the offset of
// each uninitialized type moves through the position mapping (where its new instruction lands). Inserted
// code leaves locals and stack as they were, so the types stay. Owned by its JB_Code; single-threaded.
#ifndef KODEX_JB_STACK_MAP_TABLE_H
#define KODEX_JB_STACK_MAP_TABLE_H

#include "JB_OffsetCodeAttribute.h"

class KODEX_EXPORT JB_StackMapTable final : public JB_OffsetCodeAttribute {
  public:
    static const char* const ATTRIBUTE_NAME;  // "StackMapTable"
    JB_StackMapTable() = default;

  protected:
    ~JB_StackMapTable() override = default;
    bool encode(const CodeChangeTable& table, std::vector<unsigned char>& out) const override;
};

#endif
