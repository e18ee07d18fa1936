// Parsing, writing and re-mapping the line-number table.
#include "JB_LineNumberTable.h"

#include <algorithm>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "CodeChangeTable.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

// Holds a line-number table and moves its code offsets when the body is laid out anew. The raw
// attribute bytes are decoded lazily: accessors call parse(), which runs parse0() only while
// parsed is false. An entry keeps oldStartPC for lookups and ordering, and startPC as the value to
// be written. The changed flag picks the output: while it is false operator<< copies the raw
// bytes, and once it is true the entries are written instead.
KODEX_DEFINE_HEAP(JB_LineNumberTable)
KODEX_DEFINE_HEAP(JB_LineNumberTable::Entry)
KODEX_CLASS_LIFECYCLE(JB_LineNumberTable, JB_LineNumberTable);
KODEX_CLASS_LIFECYCLE(JB_LineNumberTable_Entry, JB_LineNumberTable::Entry);

const char* const JB_LineNumberTable::ATTRIBUTE_NAME = "LineNumberTable";

void JB_LineNumberTable::Entry::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(Entry), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_LineNumberTable::Entry::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void JB_LineNumberTable::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_LineNumberTable), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_LineNumberTable::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void* JB_LineNumberTable::allocate() {
    return new JB_LineNumberTable();
}

void JB_LineNumberTable::deallocate(void* p) {
    JB_LineNumberTable* t = static_cast<JB_LineNumberTable*>(p);
    t->releaseEntries();
    delete t;
}

// The table owns its entries, which the vector holds as plain pointers, so they are deleted before
// it is emptied. The sort index goes too, since it refers to entries by position.
void JB_LineNumberTable::releaseEntries() {
    for (uint32_t i = 0; i < entries.getCount(); ++i) delete static_cast<Entry*>(entries.getIndex(i));
    entries.removeAll();
    byStart.finalize();
    sortChecked = false;
}

void JB_LineNumberTable::initialize() {
    releaseEntries();
    JB_CodeAttribute::initialize();
    initialize0();
}

void JB_LineNumberTable::finalize() {
    releaseEntries();
}

void JB_LineNumberTable::reinitialize(JB_ConstantPool* p, JB_Code* c, bool fromFile) {
    JB_CodeAttribute::reinitialize(p, c);
    // A table from a file stays unparsed until first use. A fresh one has no bytes to decode, so
    // it is marked parsed, and changed so that it is written from its entries.
    if (fromFile) return;
    parsed = true;
    changed = true;
    setName(ATTRIBUTE_NAME);
}

void JB_LineNumberTable::parse() const {
    if (!parsed) const_cast<JB_LineNumberTable*>(this)->parse0();
}

void JB_LineNumberTable::parse0() {
    JB_CHECK(!parsed);
    // Set before the checks, so a table that fails them is not tried again and reads as empty.
    parsed = true;
    unsigned long length = JB_Attribute::getAttributeLength();
    JB_CHECK(length >= TABLE_LENGTH_FIELD_SIZE && getAttribute() != nullptr);
    if (length < TABLE_LENGTH_FIELD_SIZE || getAttribute() == nullptr) return;
    ByteCodeIStream in(static_cast<long>(length), const_cast<char*>(getAttribute()));
    uint16_t count = in.getu2bytes();
    // The count and the length come from the file: they must agree exactly.
    JB_CHECK(length == TABLE_LENGTH_FIELD_SIZE + TABLE_ENTRY_SIZE * static_cast<unsigned long>(count));
    // Two bytes of count plus four per entry: a count of 3 needs a length of exactly 14.
    if (length != TABLE_LENGTH_FIELD_SIZE + TABLE_ENTRY_SIZE * static_cast<unsigned long>(count)) return;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t start = in.getu2bytes();
        uint16_t line = in.getu2bytes();
        Entry* e = new Entry();
        e->startPC = e->oldStartPC = start;
        e->lineNumber = line;
        entries.append(e);
    }
}

unsigned long JB_LineNumberTable::getSize() const {
    parse();
    return entries.getCount();
}

JB_Vector::Enumeration* JB_LineNumberTable::getEnumeration() {
    parse();
    return entries.getEnumeration();
}

const JB_LineNumberTable::Entry& JB_LineNumberTable::getEntry(unsigned long i) const {
    parse();
    return *static_cast<const Entry*>(entries.getIndex(static_cast<uint32_t>(i)));
}

// Here i is a rank by old start offset, not a position in the table. An empty byStart means the
// entries are already in order, so i is used directly. For starts 0, 8, 4 the index is 0, 2, 1,
// and i = 1 gives the entry starting at 4.
const JB_LineNumberTable::Entry& JB_LineNumberTable::getEntryByStart(unsigned long i) const {
    parse();
    if (!sortChecked) sortByStart();
    if (byStart.getSize() == 0) return getEntry(i);
    const uint16_t* order = reinterpret_cast<const uint16_t*>(byStart.getBuffer());
    return getEntry(order[i]);
}

void JB_LineNumberTable::sortByStart() const {
    sortChecked = true;
    const uint32_t n = entries.getCount();
    // Ordering uses oldStartPC, which adjustOffsets() leaves alone, so the index stays valid after
    // re-mapping.
    auto startOf = [this](uint32_t k) { return static_cast<const Entry*>(entries.getIndex(k))->oldStartPC; };
    bool sorted = true;
    for (uint32_t k = 1; k < n && sorted; ++k) sorted = startOf(k - 1) <= startOf(k);
    if (sorted) return;
    byStart.setCapacity(n * static_cast<uint32_t>(sizeof(uint16_t)));
    uint16_t* order = reinterpret_cast<uint16_t*>(byStart.getBuffer());
    for (uint32_t k = 0; k < n; ++k) order[k] = static_cast<uint16_t>(k);
    // A stable sort keeps entries with equal starts in table order.
    std::stable_sort(order, order + n, [&](uint16_t a, uint16_t b) { return startOf(a) < startOf(b); });
}

// parse() comes first so that entries still in the raw bytes precede the new one and are not lost
// once changed switches the output to the entries. The sort index is dropped because it does not
// cover the new entry.
void JB_LineNumberTable::addEntry(uint16_t startPC, uint16_t lineNumber) {
    parse();
    sortChecked = false;
    byStart.finalize();
    Entry* e = new Entry();
    e->startPC = e->oldStartPC = startPC;
    e->lineNumber = lineNumber;
    entries.append(e);
    changed = true;
}

unsigned long JB_LineNumberTable::getAttributeLength() const {
    if (!changed) return JB_Attribute::getAttributeLength();
    JB_CHECK(parsed);
    return TABLE_LENGTH_FIELD_SIZE + TABLE_ENTRY_SIZE * static_cast<unsigned long>(entries.getCount());
}

// Makes the same lookups as adjustOffsets() but drops the results, so the entries and the changed
// flag stay as they were.
void JB_LineNumberTable::checkOffsets(const CodeChangeTable& table) const {
    parse();
    for (uint32_t i = 0; i < entries.getCount(); ++i)
        table.getNewOffset(static_cast<const Entry*>(entries.getIndex(i))->oldStartPC);
}

void JB_LineNumberTable::adjustOffsets(const CodeChangeTable& table) {
    parse();
    changed = true;
    for (uint32_t i = 0; i < entries.getCount(); ++i) {
        Entry* e = static_cast<Entry*>(entries.getIndex(i));
        // Mapped from oldStartPC and not from startPC, so a second call with another table does
        // not stack on the first.
        e->startPC = static_cast<uint16_t>(table.getNewOffset(e->oldStartPC));
    }
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_LineNumberTable& t) {
    out.putu2bytes(t.getNameIndex());
    out.putu4bytes(static_cast<uint32_t>(t.getAttributeLength()));
    t.parse();
    JB_CHECK(t.entries.getCount() < 65536);
    if (!t.changed) {
        out.putuNbytes(static_cast<long>(t.JB_Attribute::getAttributeLength()), t.getAttribute());
        return out;
    }
    JB_CHECK(t.parsed);
    out.putu2bytes(static_cast<uint16_t>(t.entries.getCount()));
    for (uint32_t i = 0; i < t.entries.getCount(); ++i) {
        const JB_LineNumberTable::Entry* e =
            static_cast<const JB_LineNumberTable::Entry*>(t.entries.getIndex(i));
        out.putu2bytes(e->startPC);
        out.putu2bytes(e->lineNumber);
    }
    return out;
}

bool nextIsLineNumberTable(const ByteCodeIStream& in, const JB_ConstantPool& pool) {
    return nextAttributeIs(in, pool, JB_LineNumberTable::ATTRIBUTE_NAME);
}
