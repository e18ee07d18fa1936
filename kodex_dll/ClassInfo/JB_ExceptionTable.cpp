// Reading, writing, re-mapping and printing the exception table.
#include "JB_ExceptionTable.h"

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "CodeChangeTable.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_ExceptionTable::Entry)
KODEX_CLASS_LIFECYCLE(JB_ExceptionTable_Entry, JB_ExceptionTable::Entry);
KODEX_CLASS_LIFECYCLE(JB_ExceptionTable, JB_ExceptionTable);

void JB_ExceptionTable::Entry::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(Entry), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_ExceptionTable::Entry::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void JB_ExceptionTable::class_init() {}
void JB_ExceptionTable::class_fini() {}

JB_ExceptionTable::JB_ExceptionTable() {}

JB_ExceptionTable::~JB_ExceptionTable() {
    releaseEntries();
}

// The list stores plain pointers and the table owns the entries, so each must be deleted as it is
// unlinked.
void JB_ExceptionTable::releaseEntries() {
    while (!entries.isEmpty()) delete static_cast<Entry*>(entries.removeHead());
}

// Drops old entries first, so a reused table does not append the next method's entries to those of
// the last one.
void JB_ExceptionTable::initialize() {
    releaseEntries();
    JB_ByteCodeBuffer::initialize0();
}

void JB_ExceptionTable::finalize() {
    releaseEntries();
    JB_ByteCodeBuffer::initialize0();  // a view only: the bytes belong to the class image
}

void JB_ExceptionTable::read(ByteCodeIStream& in) {
    // Remembered before the count is read, because the raw view set at the end includes those two
    // bytes.
    long start = in.getPosition();
    uint16_t count = in.getu2bytes();
    // The count comes from the file: the entries must be there before any is taken.
    JB_CHECK(in.getPosition() + static_cast<long>(count) * ENTRY_SIZE <= in.getBufferLength());
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t s = in.getu2bytes();
        uint16_t e = in.getu2bytes();
        uint16_t h = in.getu2bytes();
        uint16_t c = in.getu2bytes();
        addEntry(s, e, h, c);
    }
    // The view covers the count and the entries. Three entries give 2 + 3 * 8 = 26 bytes. The
    // stream's buffer must outlive it.
    buffer = in.getBuffer() + start;
    buflen = static_cast<int32_t>(in.getPosition() - start);
}

// Writes from the entry list, not from the raw view, so adjusted offsets reach the output. List
// order is kept, which matters because the JVM takes the first matching handler.
void JB_ExceptionTable::write(ByteCodeOStream& out) const {
    // The count field has two bytes, so 65535 entries is the most it can express.
    JB_CHECK(entries.getCount() < 65536);
    out.putu2bytes(static_cast<uint16_t>(entries.getCount()));
    for (JB_LinkList::Node* n = entries.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const Entry* e = static_cast<const Entry*>(n->data);
        out.putu2bytes(e->startPC);
        out.putu2bytes(e->endPC);
        out.putu2bytes(e->handlerPC);
        out.putu2bytes(e->catchType);
    }
}

void JB_ExceptionTable::addEntry(uint16_t startPC, uint16_t endPC, uint16_t handlerPC, uint16_t catchType) {
    Entry* e = new Entry();
    // Current and old offsets start out equal; later adjustments change the current ones only.
    e->startPC = e->oldStartPC = startPC;
    e->endPC = e->oldEndPC = endPC;
    e->handlerPC = e->oldHandlerPC = handlerPC;
    e->catchType = catchType;
    entries.append(e);
}

// Makes the same lookups as adjustOffsets but stores nothing, so it can run before any entry is
// changed.
void JB_ExceptionTable::checkOffsets(const CodeChangeTable& table) const {
    for (JB_LinkList::Node* n = entries.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const Entry* e = static_cast<const Entry*>(n->data);
        table.mapRange(e->oldStartPC);
        table.mapRange(e->oldEndPC);
        table.mapRange(e->oldHandlerPC);
    }
}

// Maps from the old offsets every time, so repeated calls do not add up. If a handler at 20 was
// moved to 23, the next table is again asked about 20. catchType is a constant pool index, not a
// code offset, and stays as it is.
void JB_ExceptionTable::adjustOffsets(const CodeChangeTable& table) {
    for (JB_LinkList::Node* n = entries.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        Entry* e = static_cast<Entry*>(n->data);
        e->startPC = static_cast<uint16_t>(table.mapRange(e->oldStartPC));
        e->endPC = static_cast<uint16_t>(table.mapRange(e->oldEndPC));
        e->handlerPC = static_cast<uint16_t>(table.mapRange(e->oldHandlerPC));
    }
}

std::ostream& operator<<(std::ostream& os, const JB_ExceptionTable& t) {
    if (t.getSize() == 0) return os;
    os << "Exception Table : \n";
    os << "    StartPC\tEndPC\t    HandlerPC\tCatchType\n";
    for (JB_LinkList::Node* n = t.getEntries().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_ExceptionTable::Entry* e = static_cast<const JB_ExceptionTable::Entry*>(n->data);
        // Prints the current offsets, and catchType as a bare pool index, where 0 means the
        // handler catches everything.
        os << "    " << e->startPC << "\t\t" << e->endPC << "\t    " << e->handlerPC << "\t\t" << e->catchType
           << "\n";
    }
    return os;
}
