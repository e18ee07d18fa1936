// Bit set over a dynamic buffer.
#include "JB_BitSet.h"

#include <string.h>

#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_BitSet::Enumeration)

void JB_BitSet::Enumeration::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(Enumeration), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_BitSet::Enumeration::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_BitSet_Enumeration, JB_BitSet::Enumeration);

// next holds the index of the set bit to hand out next, or -1 once none is left.
JB_BitSet::Enumeration::Enumeration(const JB_BitSet* set) : JB_Enumeration(set), next(-1) {
    setToStart();
}

JB_BitSet::Enumeration::~Enumeration() {}

// Tests one bit at a time from the given index up; a start at or past the size gives -1.
long JB_BitSet::Enumeration::findFrom(uint32_t from) const {
    const JB_BitSet* set = static_cast<const JB_BitSet*>(collection);
    for (uint32_t i = from; i < set->getSize(); ++i)
        if (set->get(i)) return static_cast<long>(i);
    return -1;
}

bool JB_BitSet::Enumeration::hasMoreElements() const {
    return next >= 0;
}

void* JB_BitSet::Enumeration::peekNextElement() const {
    // The index travels as a pointer one higher than itself, so that bit 0 is not taken for the
    // null that means the end: bit 0 comes back as 1, bit 5 as 6.
    return next >= 0 ? reinterpret_cast<void*>(static_cast<uintptr_t>(next) + 1) : nullptr;
}

void* JB_BitSet::Enumeration::nextElement() {
    long bit = nextBit();
    return bit >= 0 ? reinterpret_cast<void*>(static_cast<uintptr_t>(bit) + 1) : nullptr;
}

long JB_BitSet::Enumeration::nextBit() {
    long bit = next;
    // The following bit is looked up before this one is returned, so clearing the set afterwards
    // does not withdraw the bit already found.
    if (bit >= 0) next = findFrom(static_cast<uint32_t>(bit) + 1);
    return bit;
}

void JB_BitSet::Enumeration::setToStart() {
    next = findFrom(0);
}

JB_BitSet::JB_BitSet() {}

JB_BitSet::~JB_BitSet() {
    finalize0();
}

void JB_BitSet::initialize() {
    JB_Collection::initialize0();
    initialize0();
}

void JB_BitSet::finalize() {
    finalize0();
    JB_Collection::finalize0();
}

void JB_BitSet::initialize0() {
    bits.initialize();
    enumerations.initialize();
}

// Also deletes the enumerations handed out by getEnumeration(), so their pointers are dead after
// this.
void JB_BitSet::finalize0() {
    while (enumerations.getCount() != 0) delete static_cast<Enumeration*>(enumerations.removeHead());
    bits.finalize();
    count = 0;
}

void JB_BitSet::removeAll() {
    count = 0;
}

// Growing discards the old bits and leaves the new bytes unset, so call clear() before reading
// any.
void JB_BitSet::setSize(uint32_t nbits) {
    const uint64_t kMaxBytes = UINT32_MAX / 8;  // the size in bits must fit the count
    uint64_t bytes = (static_cast<uint64_t>(nbits) + 7) >> BIT_PER_UNIT;
    JB_CHECK_RETURN(bytes <= kMaxBytes, );
    bits.setCapacity(static_cast<uint32_t>(bytes));
    // Taken from the buffer, not from nbits: asking for 10 bits needs two bytes and gives a size
    // of at least 16.
    count = bits.getSize() * 8;
}

void JB_BitSet::clear() {
    // There is no buffer until a size has been set.
    if (bits.getBuffer() != nullptr) memset(bits.getBuffer(), 0, bits.getSize());
}

void JB_BitSet::set(uint32_t index) {
    JB_CHECK_RETURN(index < getSize(), );
    // Index 10 lands in byte 1 under the mask 1 << 2.
    bits.getBuffer()[index >> BIT_PER_UNIT] |= static_cast<unsigned char>(1u << (index & MASK));
}

bool JB_BitSet::get(uint32_t index) const {
    JB_CHECK_RETURN(index < getSize(), false);
    return (bits.getBuffer()[index >> BIT_PER_UNIT] >> (index & MASK)) & 1u;
}

// The set keeps ownership; callers must not delete the result.
JB_BitSet::Enumeration* JB_BitSet::getEnumeration() {
    Enumeration* e = new Enumeration(this);
    if (e != nullptr) enumerations.append(e);
    return e;
}
