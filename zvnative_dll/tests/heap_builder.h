// Builds heap snapshot sections in memory for the tests and selects them as resetFileInfo would: an
// object table (element 0 included), reference and referrer sequences derived from the references
// added, and optional further sections. Objects should be added in runs of equal type, as a snapshot
// holds them. The sections live as long as the builder, whose references die with it.
#ifndef ZVNATIVE_TESTS_HEAP_BUILDER_H
#define ZVNATIVE_TESTS_HEAP_BUILDER_H

#include <stdint.h>

#include <vector>

#include "heap_layout.h"
#include "heap_tables.h"
#include "section_reference.h"
#include "word_access.h"

namespace zvtest {

using namespace zvnative;

class HeapBuilder {
  public:
    static constexpr int kFileId = 9999;  // no container file id is this large

    HeapBuilder() { objects_.push_back(Object{0, {}, 0}); }
    ~HeapBuilder() { forgetFile(kFileId); }
    HeapBuilder(const HeapBuilder&) = delete;
    HeapBuilder& operator=(const HeapBuilder&) = delete;

    uint32_t add(uint32_t type) {
        objects_.push_back(Object{type, {}, 0});
        return uint32_t(objects_.size() - 1);
    }
    // A reference in from's reference list (types 1, 2 and 4); 0 is a null reference.
    void refer(uint32_t from, uint32_t to) { objects_[from].references.push_back(to); }
    // The one object of an element of another type (word 8).
    void single(uint32_t from, uint32_t to) { objects_[from].single = to; }
    // A referrer that no reference stands for (the two sequences need not agree in a file).
    void extraReferrer(uint32_t of, uint32_t referrer) { extraReferrers_.push_back({of, referrer}); }
    uint32_t count() const { return uint32_t(objects_.size()); }

    std::vector<uint8_t>& section(HeapSection s) { return sections_[s]; }
    void setWords(HeapSection s, const std::vector<uint32_t>& words) {
        sections_[s].assign(words.size() * 4, 0);
        for (size_t i = 0; i < words.size(); ++i) store32(&sections_[s][4 * i], words[i]);
    }

    // Lays out the object table and both sequences. Referrers are listed in the order of the objects
    // that refer, references in the order given.
    void layOut() {
        size_t n = objects_.size();
        std::vector<std::vector<uint32_t>> referrers(n);
        for (size_t i = 0; i < n; ++i) {
            for (uint32_t to : objects_[i].references) {
                if (to != 0 && to < n) referrers[to].push_back(uint32_t(i));
            }
            if (objects_[i].single != 0 && objects_[i].single < n)
                referrers[objects_[i].single].push_back(uint32_t(i));
        }
        for (auto& extra : extraReferrers_) referrers[extra.first].push_back(extra.second);
        std::vector<uint32_t> table(n * heap::kObjectWords, 0), references, referrerSeq;
        for (size_t i = 0; i < n; ++i) {
            uint32_t* e = &table[i * heap::kObjectWords];
            const Object& o = objects_[i];
            e[heap::kTypeWord] = o.type;
            e[heap::kReferrerCountWord] = uint32_t(referrers[i].size());
            e[heap::kReferrerStartWord] = uint32_t(referrerSeq.size());
            referrerSeq.insert(referrerSeq.end(), referrers[i].begin(), referrers[i].end());
            if (heap::hasReferenceList(o.type)) {
                e[heap::kReferenceCountWord] = uint32_t(o.references.size());
                e[heap::kReferenceStartWord] = uint32_t(references.size());
                references.insert(references.end(), o.references.begin(), o.references.end());
            } else {
                e[heap::kReferenceStartWord] = o.single;
            }
        }
        setWords(kObjectSection, table);
        setWords(kReferenceSeqSection, references);
        setWords(kReferrerSeqSection, referrerSeq);
    }

    // Hands every section to the reference table and selects them, as resetFileInfo does.
    void select(int32_t elementCount = -1) {
        HeapFileInfo info;
        for (int s = 0; s < kHeapSectionCount; ++s) {
            if (sections_[s].empty() && s != kObjectSection) continue;
            info.reference[s] = referSection(kFileId, 100 + s, sections_[s].data(), sections_[s].size());
        }
        info.elementCount = elementCount >= 0 ? elementCount : int32_t(objects_.size());
        setHeapFileInfo(info);
    }

    void build() {
        layOut();
        select();
    }

    uint32_t word(uint32_t element, uint32_t w) const {
        return load32(&sections_[kObjectSection][(size_t(element) * heap::kObjectWords + w) * 4]);
    }
    void setWord(uint32_t element, uint32_t w, uint32_t value) {
        store32(&sections_[kObjectSection][(size_t(element) * heap::kObjectWords + w) * 4], value);
    }

  private:
    struct Object {
        uint32_t type;
        std::vector<uint32_t> references;
        uint32_t single;
    };
    std::vector<Object> objects_;
    std::vector<std::pair<uint32_t, uint32_t>> extraReferrers_;
    std::vector<uint8_t> sections_[kHeapSectionCount];
};

}  // namespace zvtest

#endif
