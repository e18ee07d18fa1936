// The chained tables on small fixtures: add, look up, move, remove and walk, and the recycling table's
// free list. Keys are chosen by chain (key % chains) so the chain a record lands in is known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "zvtables.h"

namespace {

// With 7 chains, keys that differ by a multiple of 7 share a chain: 3, 10, 17 and 24 all leave
// remainder 3. The expected chains and walk orders below are worked out from this value, so a
// change here means choosing the keys again.
constexpr uint32_t kChains = 7;

std::vector<uintptr_t> walkKeys(hash_t& table) {
    std::vector<uintptr_t> keys;
    // The loop has to run until next returns null, because that call also releases the iterator
    // first handed out. Leaving the loop early would keep the iterator allocated.
    for (AG_Iterator* it = table.first(); it != nullptr; it = table.next(it))
        keys.push_back(it->current->content->vmid);
    return keys;
}

}  // namespace

TEST(HashTable, LookupFindsEachRecordUnderItsKeyOnly) {
    hash_t table(kChains, 8);
    content_t a(3), b(10), c(17);  // one chain
    table.add(&a);
    table.add(&b);
    table.add(&c);
    EXPECT_EQ(table.count, 3u);
    EXPECT_EQ(table.lookup(3), &a);
    EXPECT_EQ(table.lookup(10), &b);
    EXPECT_EQ(table.lookup(17), &c);
    // 24 % 7 is 3, so the lookup goes through the whole chain of a, b and c. It must compare full
    // keys, not just pick the chain.
    EXPECT_EQ(table.lookup(24), nullptr) << "same chain, no such key";
    EXPECT_EQ(table.lookup(4), nullptr);
}

TEST(HashTable, RemoveUnlinksButLeavesTheRecordIntact) {
    hash_t table(kChains, 8);
    content_t a(3), b(10), c(17);
    table.add(&a);
    table.add(&b);
    table.add(&c);
    // New records go to the head, so the chain reads 17, 10, 3. Taking out 10 has to link 17 to 3,
    // and the lookups of both neighbours below check that link.
    EXPECT_EQ(table.remove(10), &b) << "from the middle of the chain";
    EXPECT_EQ(table.lookup(10), nullptr);
    EXPECT_EQ(b.vmid, 10u) << "the record stays valid";
    EXPECT_EQ(table.lookup(3), &a);
    EXPECT_EQ(table.lookup(17), &c);
    EXPECT_EQ(table.count, 2u);
    // A second removal misses, and a miss must not lower the count.
    EXPECT_EQ(table.remove(10), nullptr);
    EXPECT_EQ(table.count, 2u);
}

TEST(HashTable, MoveReKeysTheRecordAndItsChain) {
    hash_t table(kChains, 8);
    content_t a(3), other(10);
    table.add(&a);
    table.add(&other);
    // The record goes from chain 3 to chain 5. Changing vmid alone would leave it in chain 3,
    // where a lookup of 5 doesn't search.
    EXPECT_EQ(table.move(3, 5), 1);
    EXPECT_EQ(a.vmid, 5u);
    EXPECT_EQ(table.lookup(5), &a) << "found under the new key";
    EXPECT_EQ(table.lookup(3), nullptr) << "not under the old one";
    EXPECT_EQ(table.lookup(10), &other);
    EXPECT_EQ(table.count, 2u);
    EXPECT_EQ(table.move(99, 100), 0) << "an unknown key";
    EXPECT_EQ(table.count, 2u);
    // A record linked into its new chain but not taken out of the old one would be walked twice
    // and give three keys here.
    EXPECT_EQ(walkKeys(table).size(), 2u);
}

TEST(HashTable, WalkOfAnEmptyTableEndsAtOnce) {
    hash_t table(kChains, 8);
    EXPECT_EQ(table.first(), nullptr);
    AG_Iterator it;
    // Here the caller owns the iterator, so an empty table is reported by false instead of a null
    // pointer.
    EXPECT_FALSE(table.start(&it));
}

TEST(HashTable, WalkReachesRecordsInTheLastChainAndThenEnds) {
    hash_t table(kChains, 8);
    // A walk that stops one chain short would miss both records, since 6 % 7 and 13 % 7 are both
    // 6.
    content_t a(6), b(13);  // chain 6 of 0..6
    table.add(&a);
    table.add(&b);
    AG_Iterator* it = table.first();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->bucketIndex, 6u);
    EXPECT_EQ(it->current->content, &b) << "newest first in its chain";
    it = table.next(it);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->current->content, &a);
    // The pointer in it must not be used after this call.
    EXPECT_EQ(table.next(it), nullptr) << "the iterator is released at the end";
}

TEST(HashTable, WalkVisitsEveryRecordOnceInChainOrder) {
    hash_t table(kChains, 8);
    content_t records[] = {content_t(1), content_t(8),  content_t(0),
                           content_t(6), content_t(20), content_t(4)};
    for (auto& r : records) table.add(&r);
    std::vector<uintptr_t> keys = walkKeys(table);
    // Chain 0 holds 0, chain 1 holds 8 then 1, chain 4 holds 4, and chain 6 holds 20 then 6.
    // Within a chain the later addition comes first.
    EXPECT_EQ(keys, (std::vector<uintptr_t>{0, 8, 1, 4, 20, 6}));
}

TEST(HashTable, SizeCountsTheRecordHeader) {
    hash_t table(kChains, sizeof(ZVAPI_Method));
    EXPECT_EQ(table.Size(), sizeof(ZVAPI_Method) + sizeof(content_t));
    AG_HashedMethod m(1);
    EXPECT_EQ(reinterpret_cast<char*>(clientPart(&m)) - reinterpret_cast<char*>(&m),
              static_cast<ptrdiff_t>(sizeof(content_t)))
        << "the client part follows the table header";
    EXPECT_EQ(agentRecord(clientPart(&m)), &m);
    // Null has to stay null in both directions; a bare shift by the header size would turn it into
    // a pointer that looks usable.
    EXPECT_EQ(clientPart(static_cast<AG_HashedMethod*>(nullptr)), nullptr);
    EXPECT_EQ(agentRecord(static_cast<ZVAPI_Method*>(nullptr)), nullptr);
}

TEST(RecycleTable, FreedBucketsAreReusedUpToTheLimit) {
    // The limit of 1 lets the second free below go past it.
    recycle_hash_t table(kChains, 8, 1);
    content_t a(1), b(2), c(3);
    bucket_t* ba = table.createBucket();
    // The content is set before add, because the bucket gets its key from nowhere else.
    ba->content = &a;
    table.add(ba);
    bucket_t* bb = table.createBucket();
    bb->content = &b;
    table.add(bb);
    EXPECT_EQ(table.lookup(1), &a);
    EXPECT_EQ(table.count, 2u);

    EXPECT_EQ(table.free(1), 1);
    EXPECT_EQ(table.lookup(1), nullptr);
    EXPECT_EQ(table.freeCount, 1);
    // The free list already holds ba, so this bucket is given up and bb must not be used from here
    // on. The records themselves are on the stack; free deals only with buckets.
    EXPECT_EQ(table.free(2), 1) << "beyond the limit the bucket is released";
    EXPECT_EQ(table.freeCount, 1);
    EXPECT_EQ(table.free(2), 0) << "already gone";
    EXPECT_EQ(table.count, 0u);

    bucket_t* reused = table.createBucket();
    EXPECT_EQ(reused, ba) << "the free list is used first";
    EXPECT_EQ(table.freeCount, 0);
    // A reused bucket must not still point at the record it held before.
    EXPECT_EQ(reused->content, nullptr);
    reused->content = &c;
    table.add(reused);
    EXPECT_EQ(table.lookup(3), &c);
    EXPECT_EQ(table.recycle(nullptr), 0);
}

TEST(RecycleTable, RemoveKeepsTheBucketOffTheFreeListAndAddOfARecordDoesNothing) {
    recycle_hash_t table(kChains, 8);
    EXPECT_EQ(table.freeLimit, 1000);
    content_t a(4);
    bucket_t* b = table.createBucket();
    b->content = &a;
    table.add(b);
    // This table's remove hands back the record and leaves the bucket to the caller, unlike free,
    // which recycles or releases it.
    EXPECT_EQ(table.remove(4), &a);
    EXPECT_EQ(table.freeCount, 0);
    content_t d(5);
    // This table takes buckets from createBucket; handing it a bare record leaves both the chains
    // and the count as they were.
    table.add(&d);
    EXPECT_EQ(table.lookup(5), nullptr);
    EXPECT_EQ(table.count, 0u);
    // The removed bucket is on no chain and no free list, so the test has to release it.
    std::free(b);
}
