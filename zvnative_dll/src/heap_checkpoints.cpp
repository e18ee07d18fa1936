/*
 * Finds the blocks of the checkpoint section by walking from each count to the next, checking
 * every step against the section's size.
 */
#include "heap_checkpoints.h"

namespace zvnative {

bool checkpointInfoWords(const WordSection& checkpoints, size_t* words) {
    if (!checkpoints.present() || !checkpoints.has(1)) return false;
    // Added in 64 bits, because a count of 0xFFFFFFFF would wrap to 1 in 32.
    uint64_t infoWords = uint64_t(checkpoints.word(1)) + 2;
    if (infoWords > checkpoints.words) return false;
    *words = size_t(infoWords);
    return true;
}

bool checkpointPairs(const WordSection& checkpoints, int block, CheckpointPairs* pairs) {
    size_t countAt;
    if (!checkpointInfoWords(checkpoints, &countAt)) return false;
    for (int b = 0;; ++b) {
        if (!checkpoints.has(countAt)) return false;
        uint64_t count = checkpoints.word(countAt);
        // With the count at word 7 and 3 pairs, the pairs fill words 8 to 13 and the next count is
        // at 14.
        uint64_t end = uint64_t(countAt) + 1 + 2 * count;
        if (end > checkpoints.words) return false;
        if (b == block) {
            pairs->first = countAt + 1;
            pairs->count = size_t(count);
            return true;
        }
        countAt = size_t(end);
    }
}

}  // namespace zvnative
