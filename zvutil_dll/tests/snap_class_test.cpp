// Snap_Class: reading and writing a class body, its methods' ids, finding, adding and cloning.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ut_snap_classes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Exercises a class record both in memory and in its byte form. Bodies come from UT_SnapWriteClass
// or from hand-made bytes, go through the reading constructor, which moves the caller's cursor,
// and are written again with write. A body carries the number of method slots but no methods, so
// the tests fill slots themselves, directly or through add, before they look at ids, lookup and
// cloning. This helper gives the methods strdup texts, since the tests also release such texts
// with free.
Snap_Method* method(const char* name, const char* signature) {
    Snap_Method* m = new Snap_Method();
    m->name = strdup(name);
    m->signature = strdup(signature);
    return m;
}

TEST(SnapClass, ABodyReadsBackAsItWasWritten) {
    unsigned char out[128];
    unsigned char* cursor = out;
    // 513 is 0x0201, so a swapped id would read as 258. The key lies beyond 31 bits and therefore
    // takes the eight-byte form.
    ASSERT_EQ(UT_SnapWriteClass(&cursor, 513, 5000000000LL, "p/C", "C.java", 3), 1);
    const unsigned char* in = out;
    Snap_Class c(&in, UT_RECORD_SWAP);
    EXPECT_EQ(in, cursor) << "the constructor moves the cursor past the body";
    EXPECT_EQ(c.id, 513);
    EXPECT_EQ(c.class_key, 5000000000LL);
    EXPECT_STREQ(c.name, "p/C");
    EXPECT_STREQ(c.secondText, "C.java");
    EXPECT_EQ(c.capacity, 3);
    // Capacity comes from the body, while count tells how many methods were added, so a class just
    // read has three empty slots and a count of 0.
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.class_extra, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.methods[i], nullptr);

    // 70000 does not fit 16 bits, so this also covers the longer form of the extra word.
    c.class_extra = 70000;
    unsigned char again[128];
    unsigned char* cursor2 = again;
    ASSERT_EQ(c.write(&cursor2), 1);
    in = again;
    Snap_Class back(&in, UT_RECORD_SWAP);
    EXPECT_EQ(back.class_extra, 70000) << "the class's own extra word is written";
    EXPECT_EQ(back.capacity, 3);
    c.id = 65536;
    cursor2 = again;
    EXPECT_EQ(c.write(&cursor2), 0) << "an id beyond 16 bits is refused, not cut";
    EXPECT_EQ(cursor2, again);
}

TEST(SnapClass, SetIdNumbersThePresentMethodsInSlotOrder) {
    // The bytes are the id 1, a four-byte key of 0, the name length 1 with 'C', an empty second
    // text, an extra word of 0 and three method slots.
    const unsigned char body[] = {1, 0, 0, 0, 0, 0, 1, 0, 'C', 0, 0, 0, 0, 3};
    const unsigned char* in = body;
    Snap_Class c(&in, UT_RECORD_SWAP);
    ASSERT_EQ(c.capacity, 3);
    c.methods[0] = method("a", "()V");
    // Slot 1 stays null. It must be stepped over without using up a number, so slot 2 gets 101 and
    // the counter ends at 102, the next free id.
    c.methods[2] = method("b", "()V");
    int32_t counter = 100;
    c.setId(7, &counter);
    EXPECT_EQ(c.id, 7);
    EXPECT_EQ(c.methods[0]->id, 100);
    EXPECT_EQ(c.methods[2]->id, 101);
    EXPECT_EQ(c.methods[0]->classId, 7);
    EXPECT_EQ(c.methods[2]->classId, 7);
    EXPECT_EQ(counter, 102);
}

TEST(SnapClass, FindWantsTheSameNameAndSignature) {
    Snap_Class c;
    c.add(method("run", "(I)V"));
    c.add(method("run", "(J)V"));
    Snap_Method probe;
    probe.name = strdup("run");
    probe.signature = strdup("(J)V");
    EXPECT_EQ(c.find(&probe), 1);
    // The signature becomes "(Z)V", which neither stored method has, although the name still
    // matches both.
    probe.signature[1] = 'Z';
    EXPECT_EQ(c.find(&probe), -1) << "one character differs";
    free(probe.signature);
    probe.signature = nullptr;
    EXPECT_EQ(c.find(&probe), -1) << "a missing text matches nothing";
}

TEST(SnapClass, AddGrowsByOneWhenFullAndTakesFreeSlots) {
    Snap_Class c;
    Snap_Method* first = method("a", "()V");
    c.add(first);
    EXPECT_EQ(c.capacity, 1);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(first->snapClass, &c);
    c.add(method("b", "()V"));
    EXPECT_EQ(c.capacity, 2);
    EXPECT_EQ(c.methods[1]->name[0], 'b');
    // A class read with room for more methods fills its slots before it grows.
    const unsigned char body[] = {1, 0, 0, 0, 0, 0, 1, 0, 'C', 0, 0, 0, 0, 2};
    const unsigned char* in = body;
    Snap_Class room(&in, UT_RECORD_SWAP);
    // The slot is filled behind add's back, so count is still 0. Were count taken as the index of
    // the next free slot, "placed" would be overwritten; add has to look for a null slot.
    room.methods[0] = method("placed", "()V");
    room.add(method("added", "()V"));
    EXPECT_EQ(room.capacity, 2) << "the free slot was used";
    EXPECT_STREQ(room.methods[0]->name, "placed");
    EXPECT_STREQ(room.methods[1]->name, "added");
}

TEST(SnapClass, CloneCopiesEverythingButTheIdAndOwnsItsMethods) {
    Snap_Class c;
    c.name = strdup("p/C");
    c.secondText = strdup("C.java");
    c.class_key = 42;
    c.class_extra = 5;
    c.id = 9;
    Snap_Method* m = method("m", "()I");
    m->numberOfLines = 4;
    m->firstLine = 10;
    m->id = 3;
    // add points m->snapClass at c, which is why a clone has to set the link anew and cannot keep
    // the copied value.
    c.add(m);
    Snap_Class* copy = c.clone();
    EXPECT_EQ(copy->id, 0);
    EXPECT_STREQ(copy->name, "p/C");
    EXPECT_NE(copy->name, c.name) << "a copy, not the same text";
    EXPECT_STREQ(copy->secondText, "C.java");
    EXPECT_EQ(copy->class_key, 42);
    EXPECT_EQ(copy->class_extra, 5);
    EXPECT_EQ(copy->capacity, 1);
    EXPECT_EQ(copy->count, 1);
    ASSERT_NE(copy->methods[0], nullptr);
    EXPECT_NE(copy->methods[0], m);
    EXPECT_EQ(copy->methods[0]->snapClass, copy) << "the cloned method belongs to the clone";
    EXPECT_EQ(copy->methods[0]->id, 0);
    EXPECT_EQ(copy->methods[0]->numberOfLines, 4);
    EXPECT_EQ(copy->methods[0]->firstLine, 10);
    Snap_Class other;
    other.name = strdup("old");
    // Copying onto a class that already has a name must replace "old". The methods are linked to
    // the receiver here too, not to the class they were copied from.
    other.copy(*copy);
    EXPECT_STREQ(other.name, "p/C");
    EXPECT_EQ(other.methods[0]->snapClass, &other);
    // other outlives copy, so it must not lean on texts or methods that belong to copy.
    delete copy;
}

}  // namespace
