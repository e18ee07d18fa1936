/*
 * Keeps a class record with its array of method slots: it is read from a stream, filled with
 * methods, renumbered, copied and written back. The reading constructor takes the declared number
 * of methods as capacity and leaves the slots null; add then fills slots and raises count. The two
 * texts, the array and the methods in it belong to the object and go in release. Loops over the
 * slots run to capacity and skip nulls, since a declared slot may stay empty.
 */
#include <stdlib.h>
#include <string.h>

#include "owned_text.h"
#include "record_encoding.h"
#include "ut_snap_classes.h"

namespace {

Snap_Method** newSlots(int32_t capacity) {
    if (capacity <= 0) return nullptr;
    Snap_Method** slots = static_cast<Snap_Method**>(calloc((size_t)capacity, sizeof(Snap_Method*)));
    if (slots == nullptr) MallocFailed(__FILE__, __LINE__);
    return slots;
}

bool sameText(const char* a, const char* b) {
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

}  // namespace

Snap_Class::Snap_Class() {
    init();
}

Snap_Class::Snap_Class(const unsigned char** cursor, int swap) {
    init();
    int n;
    id = UT_ConvertU2(*cursor, swap);
    *cursor += 2;
    class_key = UT_ConvertJTime(*cursor, swap, &n);
    *cursor += n;
    name = UT_ConvertString(*cursor, swap, &n);
    *cursor += n;
    secondText = UT_ConvertString(*cursor, swap, &n);
    *cursor += n;
    class_extra = UT_ConvertJInt(*cursor, swap, &n);
    *cursor += n;
    const int32_t declared = UT_ConvertJShort(*cursor, &n);
    *cursor += n;
    // A negative number is taken as 0, for which newSlots returns null and the slot loops do
    // nothing.
    capacity = declared > 0 ? declared : 0;
    methods = newSlots(capacity);
}

Snap_Class::~Snap_Class() {
    release();
}

void Snap_Class::release() {
    free(name);
    free(secondText);
    for (int32_t i = 0; i < capacity; ++i) delete methods[i];
    free(methods);
    // Clearing the fields leaves nothing to free twice and lets copy refill the object after a
    // release.
    init();
}

int Snap_Class::write(unsigned char** cursor) const {
    // The checks come before the first byte, so a refused class leaves the cursor where it was.
    if (!zvutil::fitsUnsigned16(id)) return zvutil::refuseValue("Class id", id);
    if (!zvutil::fitsJInt(class_extra)) return zvutil::refuseValue("JInt", class_extra);
    if (!zvutil::fitsJShort(capacity)) return zvutil::refuseValue("JShort", capacity);
    unsigned char* p = zvutil::putUnsigned16(*cursor, (uint32_t)id);
    p += UT_WriteJTime(p, class_key);
    p += UT_WriteString(p, name);
    p += UT_WriteString(p, secondText);
    p += UT_WriteJInt(p, class_extra);
    // The declared slots are written, not count: a class read with 5 declared methods and given 2
    // is written with 5 again.
    p += UT_WriteJShort(p, capacity);
    *cursor = p;
    return 1;
}

void Snap_Class::setId(int32_t newId, int32_t* counter) {
    id = newId;
    for (int32_t i = 0; i < capacity; ++i) {
        Snap_Method* method = methods[i];
        if (method == nullptr) continue;
        method->classId = (uint16_t)newId;
        // Empty slots use up no number: with the counter at 10 and slots filled, empty, filled,
        // the methods get 10 and 11 and the counter ends at 12.
        method->id = (*counter)++;
    }
}

// Takes ownership of method, which must not be null. Duplicates are not looked for; find does
// that.
void Snap_Class::add(Snap_Method* method) {
    int32_t slot = count;
    while (slot < capacity && methods[slot] != nullptr) ++slot;
    // No free slot is left, so the array grows by one: capacity 2 with both slots filled becomes 3
    // and the method goes to slot 2. With capacity 0 the array is null and realloc allocates it.
    if (slot == capacity) {
        Snap_Method** grown =
            static_cast<Snap_Method**>(realloc(methods, (size_t)(capacity + 1) * sizeof(Snap_Method*)));
        if (grown == nullptr) MallocFailed(__FILE__, __LINE__);
        methods = grown;
        methods[capacity++] = nullptr;
    }
    methods[slot] = method;
    method->snapClass = this;
    ++count;
}

// Returns the slot of the method with the same name and signature, or -1. Ids are ignored, and a
// null text matches nothing, not even another null.
int32_t Snap_Class::find(const Snap_Method* method) const {
    if (method == nullptr) return -1;
    for (int32_t i = 0; i < capacity; ++i) {
        const Snap_Method* m = methods[i];
        if (m != nullptr && sameText(m->name, method->name) && sameText(m->signature, method->signature))
            return i;
    }
    return -1;
}

Snap_Class* Snap_Class::clone() const {
    Snap_Class* copy = zvutil::newRecord<Snap_Class>();
    copy->copy(*this);
    return copy;
}

void Snap_Class::copy(const Snap_Class& other) {
    // Without this, release would free the very texts and methods about to be copied.
    if (&other == this) return;
    release();
    name = zvutil::copyText(other.name);
    secondText = zvutil::copyText(other.secondText);
    capacity = other.capacity;
    // Slots keep their positions, gaps included, so capacity and count carry over together. The id
    // is not copied and stays 0 until setId.
    count = other.count;
    class_key = other.class_key;
    class_extra = other.class_extra;
    methods = newSlots(capacity);
    for (int32_t i = 0; i < capacity; ++i) {
        if (other.methods[i] == nullptr) continue;
        methods[i] = other.methods[i]->clone();
        // The cloned method still points to the class it was copied from, so it is tied to this
        // one here.
        methods[i]->snapClass = this;
    }
}

void Snap_Class::init() {
    id = 0;
    name = nullptr;
    secondText = nullptr;
    capacity = 0;
    count = 0;
    class_key = 0;
    class_extra = 0;
    methods = nullptr;
}
