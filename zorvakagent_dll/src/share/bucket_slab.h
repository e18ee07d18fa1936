// Bucket slab: table buckets handed out from zero-filled slabs of kBucketsPerSlab, never returned.
// Guarded by its own quick lock because insertions into different tables may run at once.
#ifndef ZV_BUCKET_SLAB_H
#define ZV_BUCKET_SLAB_H

#include <cstdint>

#include "zvtables.h"

constexpr uint32_t kBucketsPerSlab = 8192;

// The slab the most recent bucket came from, and how many buckets were handed out (for tests).
const void* currentBucketSlab();
uint32_t bucketsHandedOut();

#endif
