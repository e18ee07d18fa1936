// The classic VM's monitor table and its dump.
#include "monitor_table.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "ut_error.h"

// Tracks who owns, contends for and waits on each monitor, and writes that out as dump bytes. The
// event methods go through findOrCreate, which refreshes the owner, and then add or remove a
// thread on one of two lists. A list starts inline in the record and moves to a heap block when it
// outgrows that. Idle monitors are swept out when new ones are created, and their buckets and
// records are reused. The pointer is shared, so the lock must be held around each use.
monitor_table_t* monitorTable = nullptr;

namespace {

constexpr uint8_t kJavaMonitorRecord = 1;  // the JVMPI monitor-dump type of a Java monitor

// A list is its count and its slots; the slots move into the shared block when the record expands.
uintptr_t* slotsOf(HashedMonitor* m, bool contended) {
    // The expanded flag tells which union member is live; reading block while it is 0 would take a
    // thread value for a pointer.
    if (contended) return m->expanded ? m->contended.block : m->contended.slots;
    return m->expanded ? m->waiting.block : m->waiting.slots;
}

// Moves both lists at once into one zeroed block of 2048 slots, contended from slot 0 and waiting
// from slot 1024, even if only one of them is full.
void expand(HashedMonitor* m) {
    auto* block = static_cast<uintptr_t*>(calloc(2 * kMonitorListLimit, sizeof(uintptr_t)));
    if (block == nullptr) MallocFailed(__FILE__, __LINE__);
    // The inline slots share storage with the block pointers: copy them out before overwriting.
    memcpy(block, m->contended.slots, sizeof m->contended.slots);
    memcpy(block + kMonitorListLimit, m->waiting.slots, sizeof m->waiting.slots);
    m->contended.block = block;
    // This points into the middle of the block, so it must not be freed; destroy releases the
    // whole block through contended.block.
    m->waiting.block = block + kMonitorListLimit;
    m->expanded = 1;
}

void addThread(HashedMonitor* m, bool contended, uintptr_t thread) {
    int32_t& count = contended ? m->contendedCount : m->waitingCount;
    // A full list drops further threads: the 1025th is not recorded.
    if (count >= kMonitorListLimit) return;
    // The third thread on either list triggers the move. It has to happen before slotsOf is
    // called, which would otherwise return the inline slots.
    if (!m->expanded && count >= kMonitorInlineSlots) expand(m);
    slotsOf(m, contended)[count++] = thread;
}

// A thread that is not on the list leaves it unchanged: dropping someone else's entry would lose a
// waiting thread from the dump.
void removeThread(HashedMonitor* m, bool contended, uintptr_t thread) {
    int32_t& count = contended ? m->contendedCount : m->waitingCount;
    uintptr_t* slots = slotsOf(m, contended);
    for (int32_t i = 0; i < count; i++) {
        if (slots[i] != thread) continue;
        // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
        // Only the first match goes; a thread listed twice needs two removals.
        slots[i] = slots[count - 1];
        slots[--count] = 0;
        return;
    }
}

bool fits32(uintptr_t value) {
    return value <= UINT32_MAX;
}

// The dump has 32-bit fields; a monitor naming a wider identifier is left out rather than truncated.
bool dumpable(const HashedMonitor* m) {
    if (m->idle() || !fits32(m->vmid) || !fits32(m->owner)) return false;
    for (int32_t i = 0; i < m->contendedCount; i++) {
        if (!fits32(m->contendedThreads()[i])) return false;
    }
    for (int32_t i = 0; i < m->waitingCount; i++) {
        if (!fits32(m->waitingThreads()[i])) return false;
    }
    return true;
}

// Must match putRecord byte for byte, as the buffer is sized from it. Two contending threads and
// one waiting give 1 + 4 * (3 + 1 + 2 + 1 + 1) = 33 bytes; empty lists give 21.
size_t recordSize(const HashedMonitor* m) {
    return 1 +
           4 * (3 + 1 + static_cast<size_t>(m->contendedCount) + 1 + static_cast<size_t>(m->waitingCount));
}

// Writes the high byte first whatever the machine's own order, so 0x01020304 becomes 01 02 03 04,
// and returns the next free position.
uint8_t* put32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
    return p + 4;
}

uint8_t* putRecord(uint8_t* p, const HashedMonitor* m) {
    *p++ = kJavaMonitorRecord;
    p = put32(p, static_cast<uint32_t>(m->vmid));
    p = put32(p, static_cast<uint32_t>(m->owner));
    p = put32(p, static_cast<uint32_t>(m->entryCount));
    p = put32(p, static_cast<uint32_t>(m->contendedCount));
    for (int32_t i = 0; i < m->contendedCount; i++)
        p = put32(p, static_cast<uint32_t>(m->contendedThreads()[i]));
    p = put32(p, static_cast<uint32_t>(m->waitingCount));
    for (int32_t i = 0; i < m->waitingCount; i++) p = put32(p, static_cast<uint32_t>(m->waitingThreads()[i]));
    return p;
}

HashedMonitor* monitorOf(bucket_t* b) {
    return static_cast<HashedMonitor*>(b->content);
}

void destroy(HashedMonitor* m) {
    if (m == nullptr) return;
    if (m->expanded) free(m->contended.block);
    delete m;
}

}  // namespace

monitor_table_t::monitor_table_t(uint32_t chains, int32_t threshold, int32_t freeLimit)
    : recycle_hash_t(chains, sizeof(monitor_content), freeLimit), sweepThreshold(threshold), creations(0) {}

// The records are this table's own; the base releases the buckets.
monitor_table_t::~monitor_table_t() {
    for (uint32_t chain = 0; chain < size; chain++) {
        for (bucket_t* b = buckets[chain]; b != nullptr; b = b->next) destroy(monitorOf(b));
    }
    // Buckets on the free list still carry their monitors, so they need a pass of their own.
    for (bucket_t* b = freeList; b != nullptr; b = b->next) destroy(monitorOf(b));
}

bucket_t* monitor_table_t::createBucket() {
    // Both conditions must hold. With a threshold of 5003 the 5004th creation is the first that
    // can sweep; if the table is not over its chain count then, the counter keeps rising and a
    // later creation does it.
    if (++creations > sweepThreshold && count > size) {
        sweep();
        // Starts at 1 because the creation in progress counts. Buckets just swept are on the free
        // list and can be used at once below.
        creations = 1;
    }
    if (freeList == nullptr) {
        // The zero fill leaves content null, which tells findOrCreate to make a new record.
        auto* b = static_cast<bucket_t*>(calloc(1, sizeof(bucket_t)));
        if (b == nullptr) MallocFailed(__FILE__, __LINE__);
        return b;
    }
    // Popped with its monitor still attached, so findOrCreate reuses the record.
    bucket_t* b = freeList;
    freeList = b->next;
    --freeCount;
    b->next = nullptr;
    return b;
}

// Neither unlinks the bucket nor lowers count; the caller must have done both, as sweep does. Null
// gives 0, a kept or released bucket 1.
int32_t monitor_table_t::recycle(bucket_t* bucket) {
    if (bucket == nullptr) return 0;
    if (freeCount < freeLimit) {
        bucket->next = freeList;
        freeList = bucket;
        ++freeCount;
        return 1;
    }
    destroy(monitorOf(bucket));
    ::free(bucket);
    return 1;
}

void monitor_table_t::sweep() {
    for (uint32_t chain = 0; chain < size; chain++) {
        // Following the address of the link lets the chain's head and its later buckets be removed
        // alike. After a removal link stays put, as it already leads to the next bucket.
        bucket_t** link = &buckets[chain];
        while (*link != nullptr) {
            bucket_t* b = *link;
            if (!monitorOf(b)->idle()) {
                link = &b->next;
                continue;
            }
            *link = b->next;
            --count;
            // Must follow the unlinking: recycle overwrites the bucket's next pointer or frees the
            // bucket.
            recycle(b);
        }
    }
}

HashedMonitor* monitor_table_t::findOrCreate(const ClassicMonitorInfo& info) {
    auto* m = static_cast<HashedMonitor*>(lookup(info.monitor));
    if (m == nullptr) {
        bucket_t* b = createBucket();
        m = monitorOf(b);
        if (m == nullptr) {
            m = new (std::nothrow) HashedMonitor();
            if (m == nullptr) MallocFailed(__FILE__, __LINE__);
        }
        // A reused record still has its former key and counts, so they are reset before add files
        // it. The expanded flag and block are kept, which saves a new allocation.
        m->set_vmid(info.monitor);
        m->contendedCount = 0;
        m->waitingCount = 0;
        b->content = m;
        add(b);
    }
    m->owner = info.owner;
    m->entryCount = info.entryCount;
    return m;
}

void monitor_table_t::enter(const ClassicMonitorInfo& info) {
    addThread(findOrCreate(info), true, info.thread);
}

void monitor_table_t::entered(const ClassicMonitorInfo& info, bool contended) {
    HashedMonitor* m = findOrCreate(info);
    // Only a contended entry has a place on the list, put there by enter.
    if (contended) removeThread(m, true, info.thread);
}

void monitor_table_t::wait(const ClassicMonitorInfo& info) {
    HashedMonitor* m = findOrCreate(info);
    // The waiter gave the monitor up.
    m->owner = 0;
    // Both are cleared after findOrCreate, which has just stored info's values; the other way
    // round they would come back.
    m->entryCount = 0;
    addThread(m, false, info.thread);
}

void monitor_table_t::waited(const ClassicMonitorInfo& info) {
    removeThread(findOrCreate(info), false, info.thread);
}

void monitor_table_t::unowned(uintptr_t monitor) {
    // A monitor without a record is ignored rather than created. Threads on its lists stay, so it
    // may still appear in the dump.
    auto* m = static_cast<HashedMonitor*>(lookup(monitor));
    if (m == nullptr) return;
    m->owner = 0;
    m->entryCount = 0;
}

uint8_t* monitor_table_t::dump(size_t* length) {
    *length = 0;
    if (count == 0) return nullptr;
    size_t total = 0;
    AG_Iterator it;
    // The first walk adds up the sizes and the second writes. Both use the same dumpable test, and
    // the table must not change in between, or the writes could pass the end of the buffer.
    for (bool more = start(&it); more; more = advance(&it)) {
        auto* m = static_cast<HashedMonitor*>(it.current->content);
        if (dumpable(m)) total += recordSize(m);
    }
    // At least one byte, so that monitors that are all idle still give a (empty) range, not null.
    auto* buffer = static_cast<uint8_t*>(malloc(total > 0 ? total : 1));
    if (buffer == nullptr) MallocFailed(__FILE__, __LINE__);
    uint8_t* p = buffer;
    for (bool more = start(&it); more; more = advance(&it)) {
        auto* m = static_cast<HashedMonitor*>(it.current->content);
        if (dumpable(m)) p = putRecord(p, m);
    }
    *length = static_cast<size_t>(p - buffer);
    return buffer;
}
