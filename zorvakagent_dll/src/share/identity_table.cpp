// The chained hash tables behind the identity tables. Chain heads and next links are published with
// release stores and read with acquire loads, so a reader without named lock 0 never sees a bucket
// before its content is set.
#include <cstdlib>

#include "ut_error.h"
#include "zvtables.h"

namespace {

bucket_t* loadLink(bucket_t* const* slot) {
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

}  // namespace

// Only zero has a meaning here: the unsigned difference may wrap, so its sign does not order two
// ids.
intptr_t content_t::compare(uintptr_t id) {
    return static_cast<intptr_t>(id - __atomic_load_n(&vmid, __ATOMIC_RELAXED));
}

uintptr_t content_t::Hash() {
    return vmid;
}

void content_t::set_vmid(uintptr_t id) {
    __atomic_store_n(&vmid, id, __ATOMIC_RELEASE);
}

// A request for zero chains gives one, so the table has at least one slot. The zero-filled array
// makes each chain start empty.
hash_t::hash_t(uint32_t chains, uint32_t clientPartSize)
    : size(chains == 0 ? 1 : chains), count(0), elementSize(clientPartSize), buckets(nullptr) {
    buckets = static_cast<bucket_t**>(std::calloc(size, sizeof(bucket_t*)));
    if (buckets == nullptr) MallocFailed(__FILE__, __LINE__);
}

// Frees only the array of heads. recycle_hash_t releases its buckets in its own destructor, which
// runs before this one.
hash_t::~hash_t() {
    std::free(buckets);
}

bucket_t* hash_t::head(uint32_t chain) const {
    return loadLink(&buckets[chain]);
}

void hash_t::publish(bucket_t** slot, bucket_t* bucket) {
    __atomic_store_n(slot, bucket, __ATOMIC_RELEASE);
}

// The next link is set before the bucket is published, so a reader that sees the new head can
// follow the rest of the chain. Duplicate keys are not checked; the newest is found first. The
// head read and the count are plain, so writers must not overlap.
void hash_t::linkFront(bucket_t* bucket, uintptr_t key) {
    bucket_t** slot = &buckets[chainOf(key)];
    bucket->next = *slot;
    publish(slot, bucket);
    ++count;
}

// slot is the link that points at b, so a head and a middle bucket are removed alike: in A, B, C,
// removing B stores C in A's next. The bucket is handed back unfreed, with its own next link
// unchanged. compareDirectly tests vmid itself instead of calling compare.
bucket_t* hash_t::unlink(uintptr_t key, bool compareDirectly) {
    bucket_t** slot = &buckets[chainOf(key)];
    for (bucket_t* b = *slot; b != nullptr; slot = &b->next, b = b->next) {
        bool match = compareDirectly ? b->content->vmid == key : b->content->compare(key) == 0;
        if (!match) continue;
        publish(slot, b->next);
        --count;
        return b;
    }
    return nullptr;
}

content_t* hash_t::lookup(uintptr_t key) {
    for (bucket_t* b = head(chainOf(key)); b != nullptr; b = loadLink(&b->next)) {
        if (b->content->compare(key) == 0) return b->content;
    }
    return nullptr;
}

content_t* hash_t::add(content_t* record) {
    if (record == nullptr) return nullptr;
    bucket_t* bucket = newBucket();
    bucket->content = record;
    linkFront(bucket, record->Hash());
    return record;
}

content_t* hash_t::remove(uintptr_t key) {
    bucket_t* b = unlink(key, false);
    return b == nullptr ? nullptr : b->content;
}

// The bucket is unlinked while its record still has the old id, because unlink matches on it. It
// is then linked again, since the new key may belong to another chain. Nothing is allocated; an
// unknown old key returns 0.
int32_t hash_t::move(uintptr_t oldKey, uintptr_t newKey) {
    bucket_t* b = unlink(oldKey, false);
    if (b == nullptr) return 0;
    b->content->set_vmid(newKey);
    linkFront(b, newKey);
    return 1;
}

bool hash_t::start(AG_Iterator* it) const {
    for (uint32_t chain = 0; chain < size; ++chain) {
        bucket_t* b = head(chain);
        if (b == nullptr) continue;
        it->bucketIndex = chain;
        it->current = b;
        return true;
    }
    return false;
}

// With 4 chains and the last bucket of chain 1 current, the search goes on through chains 2 and 3.
bool hash_t::advance(AG_Iterator* it) const {
    if (it->current != nullptr) {
        bucket_t* b = loadLink(&it->current->next);
        if (b != nullptr) {
            it->current = b;
            return true;
        }
    }
    for (uint32_t chain = it->bucketIndex + 1; chain < size; ++chain) {
        bucket_t* b = head(chain);
        if (b == nullptr) continue;
        it->bucketIndex = chain;
        it->current = b;
        return true;
    }
    it->current = nullptr;
    return false;
}

// The position is found on the stack first, so an empty table returns null without allocating.
// Otherwise the caller holds a heap iterator, which next frees on reaching the end; it must not be
// used after next returns null.
AG_Iterator* hash_t::first() {
    AG_Iterator position;
    if (!start(&position)) return nullptr;
    auto* it = static_cast<AG_Iterator*>(std::malloc(sizeof(AG_Iterator)));
    if (it == nullptr) MallocFailed(__FILE__, __LINE__);
    *it = position;
    return it;
}

AG_Iterator* hash_t::next(AG_Iterator* it) {
    if (it == nullptr) return nullptr;
    if (advance(it)) return it;
    std::free(it);
    return nullptr;
}

recycle_hash_t::recycle_hash_t(uint32_t chains, uint32_t clientPartSize, int32_t limit)
    : hash_t(chains, clientPartSize), freeList(nullptr), freeCount(0), freeLimit(limit) {}

// Each next link is read before its bucket is freed. The records the buckets point to are left
// alone.
recycle_hash_t::~recycle_hash_t() {
    for (uint32_t chain = 0; chain < size; ++chain) {
        for (bucket_t* b = buckets[chain]; b != nullptr;) {
            bucket_t* next = b->next;
            std::free(b);
            b = next;
        }
        buckets[chain] = nullptr;
    }
    while (freeList != nullptr) {
        bucket_t* next = freeList->next;
        std::free(freeList);
        freeList = next;
    }
}

// Stores nothing: this table takes whole buckets, through the overload below.
content_t* recycle_hash_t::add(content_t*) {
    return nullptr;
}

// The bucket is chained by its record's vmid, so that must be set before the call.
void recycle_hash_t::add(bucket_t* bucket) {
    if (bucket == nullptr || bucket->content == nullptr) return;
    linkFront(bucket, bucket->content->vmid);
}

bucket_t* recycle_hash_t::createBucket() {
    if (freeList != nullptr) {
        bucket_t* b = freeList;
        freeList = b->next;
        --freeCount;
        // Cleared so that a reused bucket looks like one fresh from calloc.
        b->next = nullptr;
        b->content = nullptr;
        return b;
    }
    auto* b = static_cast<bucket_t*>(std::calloc(1, sizeof(bucket_t)));
    if (b == nullptr) MallocFailed(__FILE__, __LINE__);
    return b;
}

// The bucket must already be out of its chain, because its next link is reused for the free list.
// With a limit of 2 and an empty list, two buckets are kept and a third goes back to the heap.
int32_t recycle_hash_t::recycle(bucket_t* bucket) {
    if (bucket == nullptr) return 0;
    if (freeCount < freeLimit) {
        bucket->next = freeList;
        freeList = bucket;
        ++freeCount;
    } else {
        std::free(bucket);
    }
    return 1;
}

content_t* recycle_hash_t::remove(uintptr_t key) {
    bucket_t* b = unlink(key, true);
    return b == nullptr ? nullptr : b->content;
}

// Inside this class the name hides the C library's function, hence the std:: on the heap calls.
int32_t recycle_hash_t::free(uintptr_t key) {
    bucket_t* b = unlink(key, true);
    if (b == nullptr) return 0;
    recycle(b);
    return 1;
}
