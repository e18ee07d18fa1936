// Dominator tree benchmark (run by hand): a synthetic heap of N objects, a random graph plus one chain
// of M objects that a holder array also refers to, element by element (a linked list kept in an array:
// every element's semidominator is the holder, so the textbook form's eval walks the whole chain). It
// reports the seconds of getDominatorTree, its peak extra memory per object, and as floors one plain
// pass over every reference of the same tables and the textbook form on the chain alone (measured on
// shorter chains and extrapolated along its n^2 growth when the full chain would take too long).
//   zvnative_dominator_bench [objects=10000000] [chain=1000000] [textbook limit=80000]
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "dominator.h"
#include "heap_tables.h"
#include "section_reference.h"
#include "simple_dominator.h"

using namespace zvnative;

namespace {

constexpr int kBenchFile = 9998;

// The sections of a heap whose objects are all of type 1 but for its roots (type 4), from reference
// lists given as one flat array with per-object starts.
struct SyntheticHeap {
    std::vector<uint32_t> table, references, referrers;
    uint32_t count = 0;

    void build(const std::vector<uint32_t>& types, const std::vector<uint32_t>& start,
               const std::vector<uint32_t>& flat) {
        count = uint32_t(types.size());
        table.assign(size_t(count) * heap::kObjectWords, 0);
        references = flat;
        std::vector<uint32_t> incoming(count + 1, 0);
        for (uint32_t to : flat) {
            if (to != 0) ++incoming[to];
        }
        std::vector<uint32_t> at(count + 1, 0);
        for (uint32_t i = 1; i <= count; ++i) at[i] = at[i - 1] + incoming[i - 1];
        referrers.assign(at[count], 0);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t* e = &table[size_t(i) * heap::kObjectWords];
            e[heap::kTypeWord] = types[i];
            e[heap::kReferenceCountWord] = start[i + 1] - start[i];
            e[heap::kReferenceStartWord] = start[i];
            e[heap::kReferrerCountWord] = incoming[i];
            e[heap::kReferrerStartWord] = at[i];
        }
        std::vector<uint32_t> fill = at;
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t k = start[i]; k < start[i + 1]; ++k) {
                if (flat[k] != 0) referrers[fill[flat[k]]++] = i;
            }
        }
    }

    void select() {
        forgetFile(kBenchFile);
        HeapFileInfo info;
        info.reference[kObjectSection] = referSection(kBenchFile, 5, table.data(), table.size() * 4);
        info.reference[kReferenceSeqSection] =
            referSection(kBenchFile, 8, references.data(), references.size() * 4);
        info.reference[kReferrerSeqSection] =
            referSection(kBenchFile, 9, referrers.data(), referrers.size() * 4);
        info.elementCount = int32_t(count);
        setHeapFileInfo(info);
    }
};

// Roots, then the holder, the chain and the random objects. With no random objects and one root, the
// heap is the chain alone.
SyntheticHeap makeHeap(uint32_t objects, uint32_t chain, uint32_t roots, std::mt19937& random) {
    std::vector<uint32_t> types(objects, 1), start(objects + 1, 0), flat;
    types[0] = 0;
    uint32_t holder = roots + 1, firstChain = holder + 1, firstRandom = firstChain + chain;
    std::uniform_int_distribution<uint32_t> anyObject(holder, objects - 1);
    flat.reserve(size_t(objects) * 3 + chain * 2);
    for (uint32_t i = 0; i < objects; ++i) {
        start[i] = uint32_t(flat.size());
        if (i >= 1 && i <= roots) {
            types[i] = 4;
            if (i == 1) flat.push_back(holder);
            if (firstRandom < objects) {
                for (int k = 0; k < 10; ++k) flat.push_back(anyObject(random));
            }
        } else if (i == holder) {
            for (uint32_t c = 0; c < chain; ++c) flat.push_back(firstChain + c);
        } else if (i >= firstChain && i < firstRandom) {
            if (i + 1 < firstRandom) flat.push_back(i + 1);
        } else if (i >= firstRandom) {
            for (int k = 0; k < 3; ++k) flat.push_back(anyObject(random));
        }
    }
    start[objects] = uint32_t(flat.size());
    SyntheticHeap heap;
    heap.build(types, start, flat);
    return heap;
}

// The floor: every reference of every object read once through the same adaptor.
double referencePass(uint32_t n, uint64_t* edges) {
    HeapTables tables = HeapTables::current();
    Genesis_Reference_Graph graph(tables);
    double t0 = zvbench::cpuSeconds();
    uint64_t seen = 0;
    for (uint32_t u = 0; u < n; ++u) {
        for (int32_t k = 0;; ++k) {
            int32_t v = graph.getSibling(int32_t(u), k);
            if (v == Abstract_Graph::kNoMore) break;
            seen += v >= 0 ? 1 : 0;
        }
    }
    *edges = seen;
    return zvbench::cpuSeconds() - t0;
}

double textbookOnChain(uint32_t chain, std::mt19937& random) {
    SyntheticHeap heap = makeHeap(chain + 3, chain, 1, random);
    heap.select();
    HeapTables tables = HeapTables::current();
    Genesis_Reference_Graph succ(tables);
    Genesis_Referrer_Graph pred(tables);
    double t0 = zvbench::cpuSeconds();
    std::vector<int32_t> idom = zvtest::simpleDominators(succ, pred, 0, int32_t(heap.count));
    double t = zvbench::cpuSeconds() - t0;
    if (idom.size() != heap.count || idom[heap.count - 1] != 2)
        fprintf(stderr, "textbook form: wrong answer\n");
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t objects = argc > 1 ? uint32_t(atol(argv[1])) : 10000000;
    uint32_t chain = argc > 2 ? uint32_t(atol(argv[2])) : 1000000;
    uint32_t textbookLimit = argc > 3 ? uint32_t(atol(argv[3])) : 80000;
    std::mt19937 random(42);

    SyntheticHeap heap = makeHeap(objects, chain, 1000, random);
    heap.select();
    uint64_t edges;
    double floor = referencePass(heap.count, &edges);

    long long before = zvbench::statusBytes("VmRSS");
    bool peakReset = zvbench::resetPeak();
    double t0 = zvbench::seconds(), c0 = zvbench::cpuSeconds();
    std::vector<int32_t> idom;
    int32_t n = getDominatorTree(&idom);
    double wall = zvbench::seconds() - t0, cpu = zvbench::cpuSeconds() - c0;
    long long peak = zvbench::statusBytes("VmHWM");
    uint32_t chainEnd = 1000 + 2 + chain - 1;
    printf("heap: %u objects (%u in the chain), %llu references\n", heap.count, chain,
           (unsigned long long)edges);
    printf("getDominatorTree: %.2f s (%.2f s CPU, one thread), n = %d, idom(last chain element) = %d\n", wall,
           cpu, n, idom.empty() ? -1 : idom[chainEnd]);
    printf("  floor, one pass over every reference: %.2f s CPU; dominators / floor = %.1fx\n", floor,
           cpu / floor);
    if (peakReset) {
        printf("  peak extra memory: %.1f bytes per object (result array of 4 bytes per object included)\n",
               double(peak - before) / heap.count);
    } else {
        printf("  peak extra memory: not measured (no /proc/self/clear_refs)\n");
    }
    heap = SyntheticHeap();
    idom.clear();
    idom.shrink_to_fit();

    // The chain alone: this algorithm at full length, the textbook form as long as it is practical.
    SyntheticHeap alone = makeHeap(chain + 3, chain, 1, random);
    alone.select();
    c0 = zvbench::cpuSeconds();
    getDominatorTree(&idom);
    double ours = zvbench::cpuSeconds() - c0;
    printf("chain of %u alone: %.3f s CPU\n", chain, ours);
    double last = 0;
    uint32_t lastLength = 0;
    for (uint32_t length = 10000; length <= textbookLimit && length <= chain; length *= 2) {
        last = textbookOnChain(length, random);
        lastLength = length;
        printf("  textbook form, chain of %u: %.3f s CPU\n", length, last);
    }
    if (lastLength != 0 && lastLength < chain) {
        double ratio = double(chain) / lastLength;
        printf("  textbook form, chain of %u: about %.0f s CPU (from %u along n^2), %.0fx this one\n", chain,
               last * ratio * ratio, lastLength, last * ratio * ratio / ours);
    } else if (lastLength == chain) {
        printf("  textbook form / this one on the chain: %.0fx\n", last / ours);
    }
    forgetFile(kBenchFile);
    zvbench::printLoad();
    return 0;
}
