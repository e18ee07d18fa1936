// The heap checkpoint section's three blocks: word 0 and n = word 1 with n further words; then a count m
// with m pairs (memory); then a count k with k pairs (counts). Each block is found only when it and
// everything before it lie inside the section. Pure reads.
#ifndef ZVNATIVE_HEAP_CHECKPOINTS_H
#define ZVNATIVE_HEAP_CHECKPOINTS_H

#include <stddef.h>

#include "heap_tables.h"

namespace zvnative {

struct CheckpointPairs {
    size_t first;  // word position of the first pair
    size_t count;
};

// The number of words of the first block (n + 2).
bool checkpointInfoWords(const WordSection& checkpoints, size_t* words);
// block 0: the memory pairs; block 1: the count pairs.
bool checkpointPairs(const WordSection& checkpoints, int block, CheckpointPairs* pairs);

}  // namespace zvnative

#endif
