// Identity tables: the agent's records for the VM's threads, classes, methods and fields, keyed by the
// VM's identifiers, in fixed-size chained hash tables. Records are never freed, so clients may keep
// pointers to them. The tables take no lock: writers hold named lock 0; readers on the method-entry
// path read without it (a bucket is complete before it is published into its chain).
#ifndef ZVTABLES_H
#define ZVTABLES_H

#ifndef __cplusplus
#error "zvtables.h is the C++ interface of the identity tables"
#endif

#include "zvapi.h"

// Base of every record kept in a table: the VM's identifier is the hash key.
class ZVAGENT_EXPORT content_t {
  public:
    explicit content_t(uintptr_t id = 0) : vmid(id) {}
    virtual intptr_t compare(uintptr_t id);  // id - vmid; 0 means equal
    virtual uintptr_t Hash();
    virtual void set_vmid(uintptr_t id);

    uintptr_t vmid;
};

struct bucket_t {
    bucket_t* next;
    content_t* content;
};

class ZVAGENT_EXPORT hash_t {
  public:
    hash_t(uint32_t chains, uint32_t clientPartSize);
    ~hash_t();  // the agent's tables live for the process; this serves tables of limited life
    hash_t(const hash_t&) = delete;
    hash_t& operator=(const hash_t&) = delete;

    virtual content_t* lookup(uintptr_t key);
    virtual int32_t move(uintptr_t oldKey, uintptr_t newKey);  // 1 re-keyed, 0 absent
    virtual AG_Iterator* first();                              // malloc'd; null for an empty table
    virtual AG_Iterator* next(AG_Iterator* it);                // frees it and returns null at the end
    virtual content_t* remove(uintptr_t key);                  // unlinks; the record stays valid
    virtual content_t* add(content_t* record);                 // no duplicate check: callers look up first

    // Size of a whole record (client part plus the content_t header).
    uint32_t Size() const { return elementSize + static_cast<uint32_t>(sizeof(content_t)); }

    // Non-allocating walk: positions *it on the first record (false when empty) or the next one.
    bool start(AG_Iterator* it) const;
    bool advance(AG_Iterator* it) const;

    uint32_t size;
    uint32_t count;
    uint32_t elementSize;
    bucket_t** buckets;

  protected:
    uint32_t chainOf(uintptr_t key) const { return static_cast<uint32_t>(key % size); }
    bucket_t* head(uint32_t chain) const;
    void publish(bucket_t** slot, bucket_t* bucket);
    bucket_t* unlink(uintptr_t key, bool compareDirectly);
    void linkFront(bucket_t* bucket, uintptr_t key);
};

// A table whose buckets are allocated one by one and recycled through a free list.
class ZVAGENT_EXPORT recycle_hash_t : public hash_t {
  public:
    recycle_hash_t(uint32_t chains, uint32_t clientPartSize, int32_t limit = 1000);
    ~recycle_hash_t();  // releases its own buckets, linked or free; never the records

    content_t* remove(uintptr_t key) override;   // the bucket is not recycled
    content_t* add(content_t* record) override;  // does nothing: use createBucket and add(bucket_t*)
    virtual int32_t free(uintptr_t key);         // unlink and recycle; 0 when absent
    virtual int32_t recycle(bucket_t* bucket);   // 0 for null
    virtual void add(bucket_t* bucket);          // bucket->content already set
    virtual bucket_t* createBucket();

    bucket_t* freeList;
    int32_t freeCount;
    int32_t freeLimit;
};

// The agent's records: table header first, client part second.
struct AG_HashedThread : content_t, ZVAPI_Thread {
    explicit AG_HashedThread(uintptr_t key = 0) : content_t(key), ZVAPI_Thread() {}
};
struct AG_HashedClass : content_t, ZVAPI_Class {
    explicit AG_HashedClass(uintptr_t key = 0) : content_t(key), ZVAPI_Class() {}
};
struct AG_HashedMethod : content_t, ZVAPI_Method {
    explicit AG_HashedMethod(uintptr_t key = 0) : content_t(key), ZVAPI_Method() {}
};

// Conversions between the whole record and the part clients see; null stays null.
inline ZVAPI_Thread* clientPart(AG_HashedThread* r) {
    return r;
}
inline ZVAPI_Class* clientPart(AG_HashedClass* r) {
    return r;
}
inline ZVAPI_Method* clientPart(AG_HashedMethod* r) {
    return r;
}
inline AG_HashedThread* agentRecord(ZVAPI_Thread* p) {
    return static_cast<AG_HashedThread*>(p);
}
inline AG_HashedClass* agentRecord(ZVAPI_Class* p) {
    return static_cast<AG_HashedClass*>(p);
}
inline AG_HashedMethod* agentRecord(ZVAPI_Method* p) {
    return static_cast<AG_HashedMethod*>(p);
}

// The next bucket of the slab allocator (never returned).
extern "C" ZVAGENT_EXPORT bucket_t* newBucket(void);

#endif
