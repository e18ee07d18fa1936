// String pool: every class, method, signature and source name is stored once, so equal texts share
// one pointer. Texts are never freed. No lock of its own: callers hold named lock 0 while pooling.
#ifndef ZV_STRING_POOL_H
#define ZV_STRING_POOL_H

#include <cstdint>

constexpr uint32_t kStringPoolChains = 1024;
constexpr int kStringsPerNode = 10;

// The chain a text lands in (the low 10 bits of the sum of its bytes as signed 8-bit values).
uint32_t stringPoolChain(const char* text);
// Nodes in a chain (for tests).
int stringPoolNodes(uint32_t chain);

#endif
