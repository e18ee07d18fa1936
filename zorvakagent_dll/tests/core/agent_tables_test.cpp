// The agent's own tables and their services: the AG_ look-ups and walks, re-keying a moved class,
// the client walks, the counters, the string pool and the bucket slab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "bucket_slab.h"
#include "string_pool.h"
#include "zvtables.h"

namespace {

// Records live as long as the process, as the agent's do.
AG_HashedClass* newClass(uintptr_t key, const char* name, int32_t number) {
    auto* c = new AG_HashedClass(key);
    // The pool's copy is stored, so the record does not depend on how long the caller's text
    // lives.
    c->name = hashString(name);
    c->classNumber = static_cast<int16_t>(number);
    // Added last, so the table never holds a record whose name or number is still unset.
    return AG_AddHashedClass(c);
}

// The name stays unset, because the tests using this look methods up by key or number only.
AG_HashedMethod* newMethod(uintptr_t key, int32_t number) {
    auto* m = new AG_HashedMethod(key);
    m->methodNumber = number;
    return AG_AddHashedMethod(m);
}

}  // namespace

TEST(AgentTables, TablesHaveTheirFixedChainCounts) {
    EXPECT_EQ(methodTable->size, 40009u);
    EXPECT_EQ(classTable->size, 5003u);
    EXPECT_EQ(threadTable->size, 103u);
    EXPECT_EQ(stringTable->size, 5003u);
    EXPECT_EQ(fieldTable->size, 5003u);
    // The element size is that of the part clients see, although the records filed in this table
    // are of type AG_HashedClass.
    EXPECT_EQ(classTable->elementSize, sizeof(ZVAPI_Class));
}

TEST(AgentTables, AddedRecordsAreFoundAndRemovedByKey) {
    auto* t = new AG_HashedThread(0x7f0000001000u);
    EXPECT_EQ(AG_AddHashedThread(t), t);
    EXPECT_EQ(AG_GetHashedThread(0x7f0000001000u), t);
    // Removal hands back the record itself. Thread records must be taken out again because
    // EmptyThreadTableGivesNullAtOnce expects none to be left.
    EXPECT_EQ(AG_RemoveHashedThread(0x7f0000001000u), t);
    EXPECT_EQ(AG_GetHashedThread(0x7f0000001000u), nullptr);

    AG_HashedMethod* m = newMethod(0x55550000abcdu, 900);
    EXPECT_EQ(AG_GetHashedMethod(0x55550000abcdu), m);
    EXPECT_EQ(lookup(methodTable, 0x55550000abcdu), m);
    // A null table is a valid argument and finds nothing.
    EXPECT_EQ(lookup(nullptr, 1), nullptr);

    auto* f = new content_t(0x4444u);
    EXPECT_EQ(AG_AddHashedField(f), f);
    EXPECT_EQ(AG_GetHashedField(0x4444u), f);
}

TEST(AgentTables, KeysKeepAllPointerBits) {
    // Two identifiers that agree in their low 32 bits are different records.
    AG_HashedMethod* low = newMethod(0x00000001deadbeefu, 901);
    // If keys were cut to 32 bits, both would be 0xdeadbeef and the two look-ups below could not
    // return different records.
    AG_HashedMethod* high = newMethod(0x00000002deadbeefu, 902);
    EXPECT_EQ(AG_GetHashedMethod(0x00000001deadbeefu), low);
    EXPECT_EQ(AG_GetHashedMethod(0x00000002deadbeefu), high);
}

// The same record is filed under the new key, so pointers to it stay good. The result is 1 when a
// record was re-keyed and 0 when the old identifier is unknown, and a move that finds nothing must
// not create an entry under 0x3000.
TEST(AgentTables, MovedClassIsFoundUnderItsNewIdentifierOnly) {
    AG_HashedClass* c = newClass(0x1000, "moved/Class", 40);
    EXPECT_EQ(AG_MoveObject(0x1000, 1, 0x2000, 2), 1);
    EXPECT_EQ(AG_GetHashedClass(0x2000), c);
    EXPECT_EQ(AG_GetHashedClass(0x1000), nullptr);
    EXPECT_EQ(AG_MoveObject(0x1000, 1, 0x3000, 2), 0) << "nothing under the old identifier any more";
    EXPECT_EQ(AG_GetHashedClass(0x3000), nullptr);
    EXPECT_EQ(AG_RemoveHashedClass(0x2000), c);
}

// Class numbers are stored in 16 bits, and the argument is cut the same way: 0x7A1234 becomes
// 0x1234 and 0xFFFE becomes -2. Numbers 65536 apart therefore cannot be told from each other.
TEST(AgentTables, ClassByNumberComparesTheLow16BitsSigned) {
    AG_HashedClass* c = newClass(0x5000, "numbered/Class", 0x1234);
    AG_HashedClass* negative = newClass(0x5008, "numbered/Negative", -2);
    EXPECT_EQ(AG_GetHashedClassByID(0x1234), c);
    EXPECT_EQ(AG_GetHashedClassByID(0x7A1234), c) << "bits above the low 16 do not count";
    EXPECT_EQ(AG_GetHashedClassByID(0xFFFE), negative) << "0xFFFE is -2 as a 16-bit number";
    EXPECT_EQ(AG_GetHashedClassByID(0x1235), nullptr);
}

TEST(AgentTables, MethodAndThreadByNumberWalkTheTables) {
    // The number is independent of the key: this record is filed under 0x6000 but found by 4242.
    AG_HashedMethod* m = newMethod(0x6000, 4242);
    EXPECT_EQ(AG_GetHashedMethodByID(4242), m);
    EXPECT_EQ(AG_GetHashedMethodByID(4243), nullptr);

    auto* t = new AG_HashedThread(0x6100);
    t->nativeThread = static_cast<UT_ThreadId>(0xabc);
    AG_AddHashedThread(t);
    EXPECT_EQ(AG_GetHashedThreadByID(static_cast<UT_ThreadId>(0xabc)), t);
    EXPECT_EQ(AG_GetHashedThreadByID(static_cast<UT_ThreadId>(0xabd)), nullptr);
    AG_RemoveHashedThread(0x6100);
}

// Different classes may share a name, hence the count of 2. The whole name has to match, so
// neither the longer "counted/A (2)" nor the prefix "counted" is mixed in, and a null name counts
// as 0.
TEST(AgentTables, ClassesAreCountedByExactName) {
    newClass(0x7000, "counted/A", 50);
    newClass(0x7008, "counted/A", 51);
    newClass(0x7010, "counted/A (2)", 52);
    EXPECT_EQ(getHashedClassesByNameCount("counted/A"), 2);
    EXPECT_EQ(getHashedClassesByNameCount("counted/A (2)"), 1);
    EXPECT_EQ(getHashedClassesByNameCount("counted"), 0);
    EXPECT_EQ(getHashedClassesByNameCount(nullptr), 0);
}

TEST(AgentTables, CountersHandOutConsecutiveNumbers) {
    // Everything is compared with the value found here, so the test holds wherever the counter
    // stands. If it reads 7, the two creations return 7 and 8, and the next reading is 9.
    int32_t next = AG_GetClassID();
    EXPECT_EQ(AG_GetClassID(), next) << "reading does not advance";
    EXPECT_EQ(AG_CreateClassID(), next);
    EXPECT_EQ(AG_CreateClassID(), next + 1);
    EXPECT_EQ(AG_GetClassID(), next + 2);
    int32_t m = AG_CreateMethodID();
    EXPECT_GE(m, 1);
    EXPECT_EQ(AG_CreateMethodID(), m + 1);
}

TEST(ClientWalks, EmptyThreadTableGivesNullAtOnce) {
    // Every thread record added elsewhere in this file is removed again.
    EXPECT_EQ(threadTable->count, 0u);
    // With nothing to visit there is no iterator, so the caller has nothing to free.
    EXPECT_EQ(AG_GetThreads(nullptr), nullptr);
}

TEST(ClientWalks, FullClassWalkReturnsEveryClassOnceAsItsClientPart) {
    std::set<ZVAPI_Class*> expected;
    for (int i = 0; i < 20; ++i) expected.insert(clientPart(newClass(0x9000 + 8 * i, "walked/C", 100 + i)));
    std::set<ZVAPI_Class*> seen;
    int visits = 0;
    // Null starts a walk and passing the iterator back advances it. A walk that runs to its null
    // end needs no free here, unlike the abandoned one below.
    for (ZVAPI_Iterator* it = AG_GetClasses(nullptr); it != nullptr; it = AG_GetClasses(it)) {
        auto* item = static_cast<ZVAPI_Class*>(it->item);
        ++visits;
        seen.insert(item);
        // Goes from the client part to the agent's record, takes its key and looks it up again;
        // this holds only if the item is part of the filed record and not a copy.
        EXPECT_EQ(clientPart(AG_GetHashedClass(agentRecord(item)->vmid)), item);
    }
    // Other tests leave classes in the table, so the total is compared with the table's own count,
    // not with 20, and the 20 added here are checked as a subset.
    EXPECT_EQ(visits, static_cast<int>(classTable->count)) << "each class once";
    for (ZVAPI_Class* c : expected) EXPECT_EQ(seen.count(c), 1u);
}

TEST(ClientWalks, AbandonedWalkIsReleasedWithFree) {
    // Makes sure the walk has at least one item to stop at.
    newMethod(0xA000, 5000);
    ZVAPI_Iterator* it = AG_GetMethods(nullptr);
    ASSERT_NE(it, nullptr);
    EXPECT_NE(static_cast<ZVAPI_Method*>(it->item), nullptr);
    std::free(it);  // one block: nothing else leaks (ASan's leak check watches this)
}

TEST(StringPool, EqualTextsShareOnePointer) {
    // Two separate strings with different addresses, so equal results can only come from comparing
    // the text.
    std::string a = "java/lang/String";
    std::string b = "java/lang/String";
    const char* pa = hashString(a.c_str());
    EXPECT_EQ(hashString(b.c_str()), pa);
    EXPECT_NE(pa, a.c_str()) << "the pool keeps its own copy";
    EXPECT_STREQ(pa, "java/lang/String");
    EXPECT_NE(hashString("java/lang/Strinh"), pa);
    EXPECT_EQ(hashString(nullptr), nullptr);
}

TEST(StringPool, EleventhTextOfOneChainGoesToASecondNode) {
    // Texts "pq", "or", "ns", ... have the same byte sum, so they share a chain.
    auto text = [](int i) {
        // One byte goes down as the other goes up, so the sum stays put: "pqZ" is 112 + 113 + 90 =
        // 315 and "orZ" is 111 + 114 + 90 = 315.
        return std::string{static_cast<char>('p' - i), static_cast<char>('q' + i), 'Z'};
    };
    uint32_t chain = stringPoolChain(text(0).c_str());
    ASSERT_EQ(stringPoolNodes(chain), 0) << "a chain no other test uses";
    std::vector<const char*> pooled;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(stringPoolChain(text(i).c_str()), chain);
        pooled.push_back(hashString(text(i).c_str()));
    }
    EXPECT_EQ(stringPoolNodes(chain), 1);
    pooled.push_back(hashString(text(10).c_str()));
    EXPECT_EQ(stringPoolNodes(chain), 2) << "the eleventh text opens a second node";
    // Hashing again must find texts in both nodes. The set of 11 distinct pointers then shows that
    // texts sharing a chain were not taken for one another.
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(hashString(text(i).c_str()), pooled[i]) << "still shared: " << i;
    EXPECT_EQ(std::set<const char*>(pooled.begin(), pooled.end()).size(), 11u);
}

TEST(StringPool, ChainIsTheSumOfSignedBytes) {
    EXPECT_EQ(stringPoolChain(""), 0u);
    EXPECT_EQ(stringPoolChain("A"), 65u);
    // Chain numbers wrap at 1024, so a sum of -1 lands on 1023. In the next line -1 + 2 gives 1
    // without wrapping.
    EXPECT_EQ(stringPoolChain("\xff"), 1023u) << "0xFF counts as -1";
    EXPECT_EQ(stringPoolChain("\xff\x02"), 1u);
}

TEST(BucketSlab, TheBucketAfterEach8192ComesFromANewSlab) {
    // Move to a slab boundary, then watch the next one pass.
    newBucket();  // a boundary counts only once buckets were handed out
    while (bucketsHandedOut() % kBucketsPerSlab != 0) newBucket();
    // The slab is used up here, but the next one is opened only by the next newBucket(), so this
    // is still the old slab.
    const void* full = currentBucketSlab();
    bucket_t* last = nullptr;
    for (uint32_t i = 0; i < kBucketsPerSlab; ++i) {
        bucket_t* b = newBucket();
        // Skipped for the first bucket, which has no predecessor in this slab.
        if (last != nullptr) {
            EXPECT_EQ(b, last + 1) << "buckets of one slab are consecutive";
        }
        EXPECT_EQ(b->next, nullptr);
        EXPECT_EQ(b->content, nullptr);
        last = b;
        if (i == 0) {
            EXPECT_NE(currentBucketSlab(), full) << "the first after a boundary opens a slab";
        }
    }
    const void* slab = currentBucketSlab();
    bucket_t* after = newBucket();
    EXPECT_NE(currentBucketSlab(), slab) << "bucket 8193 of the slab comes from a second slab";
    // The first bucket lies at the very start of its slab, with no header before it.
    EXPECT_EQ(static_cast<const void*>(after), currentBucketSlab());
}
