// Basic blocks of a method's parsed instructions: maximal runs entered only at their first instruction
// and left only after their last. Built once per code over the old offsets (inserted code belongs to no
// block); the instructions are the code's own, not copies. Owned by JB_Code; one thread at a time (the
// leader bit set is shared by all codes of a thread).
#ifndef KODEX_JB_BASIC_BLOCK_H
#define KODEX_JB_BASIC_BLOCK_H

#include <ostream>

#include "FixedSizeHeap.h"
#include "JB_LinkList.h"
#include "kodex_export.h"

class JB_BitSet;
class JB_ExceptionTable;

class KODEX_EXPORT JB_BasicBlock {
  public:
    KODEX_DECLARE_HEAP(1000, 500);
    static void class_init();
    static void class_fini();

    JB_LinkList instr;  // the block's instructions in code order; never empty once built

    // Splits the instructions (code order, old pcs) into blocks appended to blocks; leaders are marked in
    // bits, which is resized for codeLength.
    static void split(const JB_LinkList& instructions, const JB_ExceptionTable& exceptions,
                      unsigned long codeLength, JB_BitSet& bits, JB_LinkList& blocks);
    // Gives every block of the list back to the heap and empties the list.
    static void releaseAll(JB_LinkList& blocks);
};

KODEX_EXPORT std::ostream& operator<<(std::ostream& os, const JB_BasicBlock& b);

#endif
