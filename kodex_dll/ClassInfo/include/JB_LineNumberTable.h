// The LineNumberTable attribute of a Code attribute: which source line starts at which code offset.
// Parsed on first use, written back byte for byte until its offsets are re-mapped for an edited body;
// each entry keeps the offset it was read with, so every write maps from the same old values.
// Owned by its JB_Code (from JB_Code::lineNumberTablePool); single-threaded.
#ifndef KODEX_JB_LINE_NUMBER_TABLE_H
#define KODEX_JB_LINE_NUMBER_TABLE_H

#include <stdint.h>

#include "FixedSizeHeap.h"
#include "JB_CodeAttribute.h"
#include "JB_DynamicBuffer.h"
#include "JB_Vector.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class CodeChangeTable;

class KODEX_EXPORT JB_LineNumberTable final : public JB_CodeAttribute {
  public:
    KODEX_DECLARE_HEAP(100, 50);
    static const char* const ATTRIBUTE_NAME;  // "LineNumberTable"
    static const uint32_t TABLE_LENGTH_FIELD_SIZE = 2;
    static const uint32_t TABLE_ENTRY_SIZE = 4;

    struct KODEX_EXPORT Entry {
        KODEX_DECLARE_HEAP(1000, 500);

      public:
        static void class_init();
        static void class_fini();
        uint16_t startPC;
        uint16_t lineNumber;
        uint16_t oldStartPC;  // as read or added: every layout maps from it
    };

    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_LineNumberTable() { initialize0(); }
    void initialize() override;
    void finalize() override;
    // fromFile false: a new, empty table (parsed and changed, named "LineNumberTable").
    void reinitialize(JB_ConstantPool* p, JB_Code* c, bool fromFile);

    void parse() const;
    bool isParsed() const { return parsed; }
    bool isChanged() const { return changed; }
    unsigned long getSize() const;
    JB_Vector::Enumeration* getEnumeration();
    const Entry& getEntry(unsigned long i) const;
    // Entry i in order of old start offset; entries with equal starts keep their table order.
    const Entry& getEntryByStart(unsigned long i) const;
    void addEntry(uint16_t startPC, uint16_t lineNumber);

    unsigned long getAttributeLength() const override;
    unsigned long getWriteLength() const override { return getAttributeLength() + HEADER_LENGTH; }

    void checkOffsets(const CodeChangeTable& table) const;
    void adjustOffsets(const CodeChangeTable& table);

    void initialize0() {
        parsed = false;
        changed = false;
        sortChecked = false;
    }

    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_LineNumberTable& t);

  protected:
    ~JB_LineNumberTable() override = default;

  private:
    void parse0();
    void releaseEntries();
    void sortByStart() const;
    JB_Vector entries;
    // Set only for a table whose entries are not in start order: their positions, sorted by start.
    mutable JB_DynamicBuffer byStart;
    mutable bool sortChecked;
    bool parsed;
    bool changed;
};

KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_LineNumberTable& t);
// True when the attribute at the stream position is named "LineNumberTable"; the stream does not move.
KODEX_EXPORT bool nextIsLineNumberTable(const ByteCodeIStream& in, const JB_ConstantPool& pool);

#endif
