// The code change table of one edited method body: sorted change points (old offsets) saying which
// inserted instructions go there and how far everything after them moves. Every offset owner asks it for
// its new value, and the code writer walks it to copy old bytes between change points. Three kinds of
// point: code inserted at an instruction boundary, a switch's padding, and a branch widened because its
// 16-bit offset no longer reaches (at the byte after its opcode, so the branch itself keeps its start).
// Built in one pass, never updated in place (the code rebuilds it when stale). The entries are held by
// value, side by side with their offsets: a table is built for every edited method. Single-threaded.
#ifndef KODEX_CODE_CHANGE_TABLE_H
#define KODEX_CODE_CHANGE_TABLE_H

#include <stdint.h>

#include <vector>

#include "JB_LinkList.h"
#include "kodex_export.h"

class JB_Code;
class JB_InstructionBranch;

class KODEX_EXPORT CodeChangeTable {
  public:
    struct KODEX_EXPORT Entry {
        uint32_t offset;  // old offset of the change point
        int32_t delta;    // growth up to and including this point
        bool isPadding;
        const JB_LinkList* afterList;         // of the instruction ending at offset (insertion entries)
        const JB_LinkList* beforeList;        // of the instruction starting at offset (insertion entries)
        const JB_InstructionBranch* widened;  // the branch starting at offset - 1 (widening entries)
    };
    // Growth of a widened branch: goto and jsr become goto_w and jsr_w; a conditional branch is inverted
    // to jump over a goto_w to its old target.
    static const int32_t GOTO_WIDENING = 2;
    static const int32_t CONDITIONAL_WIDENING = 5;

    explicit CodeChangeTable(const JB_Code& code);
    // Over a list of instructions in code order (old pcs) and the old code length.
    CodeChangeTable(const JB_LinkList& instructions, unsigned long codeLength);
    ~CodeChangeTable();

    void compileChanges();
    void addEntry(unsigned long offset, const JB_LinkList& afterList, const JB_LinkList& beforeList);

    // Index of the entry at offset, else of the last one below it; -1 when none.
    long find(unsigned long offset) const;
    // Position mapping: an old offset lands after the code inserted at it. Checked against 65535.
    unsigned long getNewOffset(unsigned long offset) const;
    // Target mapping: lands on the first byte inserted at the offset, except offset 0.
    unsigned long mapTarget(unsigned long offset) const;
    // Range mapping for exception tables: 0 stays 0.
    unsigned long mapRange(unsigned long offset) const;

    long getTotal() const { return total; }
    long getNumEntries() const { return static_cast<long>(entries.size()); }
    const Entry& getEntry(long i) const { return entries[static_cast<size_t>(i)]; }

    static void class_init();
    static void class_fini();

    static kodex::PerThread<JB_LinkList*> empty;  // the shared empty list of entries without code on one side

    CodeChangeTable(const CodeChangeTable&) = delete;
    CodeChangeTable& operator=(const CodeChangeTable&) = delete;

  private:
    Entry& append(uint32_t offset);

    int32_t total;
    std::vector<Entry> entries;
    std::vector<uint32_t> offsets;  // the entries' offsets, for the searches
    const JB_LinkList* instructions;
    unsigned long codeLength;
};

#endif
