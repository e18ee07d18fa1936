// The exception table of one Code attribute: protected ranges and handlers, read with the code's
// structure and re-mapped through the code change table when edited code is written. Each entry keeps
// the offsets it was read (or added) with, so every write maps from the same old values and writing an
// edited body twice gives the same bytes. Owned by its JB_Code; single-threaded.
#ifndef KODEX_JB_EXCEPTION_TABLE_H
#define KODEX_JB_EXCEPTION_TABLE_H

#include <stdint.h>

#include <ostream>

#include "FixedSizeHeap.h"
#include "JB_ByteCodeBuffer.h"
#include "JB_LinkList.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class CodeChangeTable;

class KODEX_EXPORT JB_ExceptionTable : private JB_ByteCodeBuffer {
  public:
    static const uint32_t LENGTH_FIELD_OFFSET = 0;
    static const uint32_t LENGTH_FIELD_SIZE = 2;
    static const uint32_t ENTRY_SIZE = 8;

    struct KODEX_EXPORT Entry {
        KODEX_DECLARE_HEAP(200, 100);

      public:
        static void class_init();
        static void class_fini();
        uint16_t startPC;
        uint16_t endPC;
        uint16_t handlerPC;
        uint16_t catchType;
        // Old offsets: the values as read or added, from which every layout is mapped.
        uint16_t oldStartPC;
        uint16_t oldEndPC;
        uint16_t oldHandlerPC;
    };

    JB_ExceptionTable();
    ~JB_ExceptionTable() override;
    void initialize() override;
    void finalize() override;

    void read(ByteCodeIStream& in);
    void write(ByteCodeOStream& out) const;
    unsigned long getWriteLength() const { return LENGTH_FIELD_SIZE + ENTRY_SIZE * entries.getCount(); }
    unsigned long getSize() const { return entries.getCount(); }
    JB_LinkList::Enumeration* getEnumeration() { return entries.getEnumeration(); }
    const JB_LinkList& getEntries() const { return entries; }

    // Offsets are old offsets; the entry reaches the output when the code is written in rebuilt form.
    void addEntry(uint16_t startPC, uint16_t endPC, uint16_t handlerPC, uint16_t catchType);
    // Checks that every entry maps into the new layout, without changing anything.
    void checkOffsets(const CodeChangeTable& table) const;
    void adjustOffsets(const CodeChangeTable& table);

    static void class_init();
    static void class_fini();

    using JB_ByteCodeBuffer::getBufferLength;

  private:
    void releaseEntries();
    JB_LinkList entries;
};

KODEX_EXPORT std::ostream& operator<<(std::ostream& os, const JB_ExceptionTable& t);

#endif
