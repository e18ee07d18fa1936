/*
 * Interns C strings so that equal texts share one stored copy. hashString picks a chain from the
 * byte sum, compares the text with the filled slots and returns the match, or stores a copy. Slots
 * fill from the front and new nodes join at the tail, so the first empty slot ends the search.
 */
#include "string_pool.h"

#include <cstdlib>
#include <cstring>

#include "ut_error.h"
#include "zvapi.h"

namespace {

struct StringNode {
    StringNode* next;
    char* slots[kStringsPerNode];
};

StringNode* chains[kStringPoolChains];

char* copyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy == nullptr) MallocFailed(__FILE__, __LINE__);
    std::memcpy(copy, text, n);
    return copy;
}

StringNode* newNode() {
    auto* node = static_cast<StringNode*>(std::calloc(1, sizeof(StringNode)));
    if (node == nullptr) MallocFailed(__FILE__, __LINE__);
    return node;
}

}  // namespace

uint32_t stringPoolChain(const char* text) {
    int32_t sum = 0;
    for (const char* p = text; *p != '\0'; ++p) sum += static_cast<int8_t>(*p);
    // A lone byte 0xFF sums to -1; as unsigned and masked that is chain 1023, so negative sums
    // stay in range.
    return static_cast<uint32_t>(sum) & (kStringPoolChains - 1);
}

int stringPoolNodes(uint32_t chain) {
    int n = 0;
    for (StringNode* node = chains[chain % kStringPoolChains]; node != nullptr; node = node->next) ++n;
    return n;
}

extern "C" const char* hashString(const char* text) {
    if (text == nullptr) return nullptr;
    StringNode** link = &chains[stringPoolChain(text)];
    for (StringNode* node = *link; node != nullptr; link = &node->next, node = node->next) {
        for (char*& slot : node->slots) {
            if (slot == nullptr) return slot = copyText(text);
            if (std::strcmp(slot, text) == 0) return slot;
        }
    }
    // Here link addresses the chain head or the last node's next field.
    StringNode* node = newNode();
    node->slots[0] = copyText(text);
    *link = node;
    return node->slots[0];
}
