#include "bucket_slab.h"

#include <cstdlib>

#include "ut_error.h"
#include "ut_thread.h"

namespace {

// Slabs are chained to the one before, so every slab stays reachable for the life of the process.
struct Slab {
    Slab* previous;
    bucket_t buckets[kBucketsPerSlab];
};

// All guarded by slabLock.
int32_t slabLock = 0;
uint32_t handedOut = 0;
Slab* latest = nullptr;
bucket_t* slab = nullptr;  // the buckets of the latest slab
bucket_t* nextFree = nullptr;

bucket_t* allocateSlab() {
    auto* fresh = static_cast<Slab*>(std::calloc(1, sizeof(Slab)));
    if (fresh == nullptr) MallocFailed(__FILE__, __LINE__);
    fresh->previous = latest;
    latest = fresh;
    return fresh->buckets;
}

// The first slab exists before the VM calls any entry.
struct FirstSlab {
    FirstSlab() {
        UT_quicklock(&slabLock);
        if (slab == nullptr) nextFree = slab = allocateSlab();
        UT_quickunlock(&slabLock);
    }
} firstSlab;

}  // namespace

extern "C" bucket_t* newBucket(void) {
    UT_quicklock(&slabLock);
    if (slab == nullptr || (handedOut != 0 && handedOut % kBucketsPerSlab == 0)) {
        nextFree = slab = allocateSlab();
    }
    bucket_t* bucket = nextFree++;
    ++handedOut;
    UT_quickunlock(&slabLock);
    return bucket;
}

const void* currentBucketSlab() {
    UT_quicklock(&slabLock);
    const void* s = slab;
    UT_quickunlock(&slabLock);
    return s;
}

uint32_t bucketsHandedOut() {
    UT_quicklock(&slabLock);
    uint32_t n = handedOut;
    UT_quickunlock(&slabLock);
    return n;
}
