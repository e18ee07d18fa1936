/*
 * Checks the two link fields of a heap model with one shared walk, then sums sizes up the
 * dominator tree. Both steps use explicit vectors instead of recursion, so a long chain cannot
 * exhaust the call stack. The sums depend on the check: it proves that each object's dominators
 * lead to object 0.
 */
#include "heap_model.h"

namespace zvreport {

namespace {

// Follows link from every object and fails when a chain meets itself. Each object is settled once
// (state 2), so the whole check is linear however long the chains are.
template <typename Link>
bool chainsEnd(const HeapModel& model, Link link, const char* what, const char* whatPlural,
               std::string* error) {
    const std::vector<HeapObject>& objects = model.objects;
    std::vector<uint8_t> state(objects.size(), 0);  // 0 unseen, 1 on the current chain, 2 settled
    if (!objects.empty()) state[0] = 2;
    std::vector<uint32_t> chain;
    for (size_t start = 1; start < objects.size(); ++start) {
        chain.clear();
        uint32_t at = static_cast<uint32_t>(start);
        // Stops at a settled object or at one on this same chain. Object 0 is settled from the
        // start, so good chains end there and its own links are not followed. With 1 -> 2 -> 1 the
        // walk returns to 1 in state 1, which is a circle.
        while (state[at] == 0) {
            state[at] = 1;
            chain.push_back(at);
            at = link(objects[at]);
            // Must come before the loop reads state[at] again, which would be out of bounds.
            if (at >= objects.size()) {
                *error = "object " + std::to_string(chain.back()) + ": its " + what + " " +
                         std::to_string(at) + " is not an object of the heap";
                return false;
            }
        }
        if (state[at] == 1) {
            *error = "object " + std::to_string(at) + ": its " + whatPlural + " run in a circle";
            return false;
        }
        for (uint32_t settled : chain) state[settled] = 2;
    }
    return true;
}

}  // namespace

bool validateHeap(const HeapModel& model, std::string* error) {
    if (model.objects.empty()) {
        *error = "the heap has no virtual root";
        return false;
    }
    return chainsEnd(
               model, [](const HeapObject& o) { return o.dominator; }, "dominator", "dominators", error) &&
           chainsEnd(
               model, [](const HeapObject& o) { return o.towardRoot; }, "path toward a root",
               "paths toward a root", error);
}

bool computeRetainedSizes(HeapModel& model, std::string* error) {
    if (!validateHeap(model, error)) return false;
    std::vector<HeapObject>& objects = model.objects;
    // Children before their dominators: a depth-first order of the dominator tree, read backwards.
    std::vector<uint32_t> firstChild(objects.size(), 0), nextSibling(objects.size(), 0);
    // Object 0 is not entered as a child, so 0 can mark the end of a list.
    for (size_t i = objects.size(); i-- > 1;) {
        nextSibling[i] = firstChild[objects[i].dominator];
        firstChild[objects[i].dominator] = static_cast<uint32_t>(i);
    }
    std::vector<uint32_t> order, stack{0};
    order.reserve(objects.size());
    while (!stack.empty()) {
        uint32_t at = stack.back();
        stack.pop_back();
        order.push_back(at);
        for (uint32_t c = firstChild[at]; c != 0; c = nextSibling[c]) stack.push_back(c);
    }
    for (HeapObject& o : objects) o.retainedSize = o.shallowSize;
    objects[0].retainedSize = 0;
    // Each object's sum is complete before it is passed on. If 0 dominates 1 (size 10) and 1
    // dominates 2 (size 5), then 2 makes 1 hold 15, and 1 makes 0 hold 15.
    for (size_t k = order.size(); k-- > 1;) {
        HeapObject& o = objects[order[k]];
        uint64_t& into = objects[o.dominator].retainedSize;
        // Sticks at the maximum instead of wrapping round to a small size.
        into = into > UINT64_MAX - o.retainedSize ? UINT64_MAX : into + o.retainedSize;
    }
    return true;
}

}  // namespace zvreport
