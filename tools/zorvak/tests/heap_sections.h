// Heap snapshot sections for the report tests: objects added in type runs with their class, size and
// references; build() lays out the object table and the reference and referrer sequences (referrers
// follow from the references) with the viewer library's layout and the report's own words
// (heap_snapshot_format.h), in this machine's byte order or swapped. Single-threaded test code.
#ifndef ZORVAK_TESTS_HEAP_SECTIONS_H
#define ZORVAK_TESTS_HEAP_SECTIONS_H

#include <cstdint>
#include <map>
#include <vector>

#include "heap_layout.h"
#include "heap_snapshot_format.h"
#include "snapshot_builder.h"
#include "word_access.h"

namespace zvreport_test {

class HeapSections {
  public:
    HeapSections() { elements_.resize(1); }

    // An object of type 1 to 4 with its references (0: a null reference).
    uint32_t object(uint32_t type, uint32_t classIndex, uint32_t size, std::vector<uint32_t> references,
                    uint32_t length = 0) {
        Element e;
        e.type = type;
        e.classIndex = classIndex;
        e.size = size;
        e.length = length;
        e.references = std::move(references);
        elements_.push_back(e);
        return static_cast<uint32_t>(elements_.size() - 1);
    }
    // A root entry (types 7 to 14) holding one object.
    uint32_t root(uint32_t type, uint32_t held) {
        Element e;
        e.type = type;
        e.held = held;
        elements_.push_back(e);
        return static_cast<uint32_t>(elements_.size() - 1);
    }
    // Overrides one word of an element after layout, to break a table.
    void setWord(uint32_t element, uint32_t word, uint32_t value) { overrides_[{element, word}] = value; }

    // The object table, reference sequence and referrer sequence, swapped into the other byte order
    // when foreign; the section entries say which.
    std::vector<Section> build(bool foreign = false) const {
        namespace heap = zvnative::heap;
        std::vector<uint32_t> table(elements_.size() * heap::kObjectWords, 0);
        std::vector<uint32_t> references{0}, referrers{0};
        std::vector<std::vector<uint32_t>> referrersOf(elements_.size());
        for (size_t i = 1; i < elements_.size(); ++i) {
            const Element& e = elements_[i];
            for (uint32_t r : e.references) {
                if (r != 0 && r < elements_.size() && heap::isOrdinary(elements_[r].type))
                    referrersOf[r].push_back(i);
            }
            if (e.held != 0 && e.held < elements_.size()) referrersOf[e.held].push_back(i);
        }
        for (size_t i = 1; i < elements_.size(); ++i) {
            const Element& e = elements_[i];
            uint32_t* w = &table[i * heap::kObjectWords];
            w[heap::kTypeWord] = e.type;
            w[zvheap::kClassWord] = e.classIndex;
            w[zvheap::kSizeWord] = e.size;
            w[zvheap::kArrayLengthWord] = e.length;
            if (heap::hasReferenceList(e.type)) {
                w[heap::kReferenceCountWord] = static_cast<uint32_t>(e.references.size());
                w[heap::kReferenceStartWord] = static_cast<uint32_t>(references.size());
                references.insert(references.end(), e.references.begin(), e.references.end());
            } else {
                w[heap::kReferenceStartWord] = e.held;
            }
            w[heap::kReferrerCountWord] = static_cast<uint32_t>(referrersOf[i].size());
            w[heap::kReferrerStartWord] = static_cast<uint32_t>(referrers.size());
            referrers.insert(referrers.end(), referrersOf[i].begin(), referrersOf[i].end());
        }
        for (const auto& o : overrides_)
            table[o.first.first * heap::kObjectWords + o.first.second] = o.second;
        uint32_t endian = foreign ? 1 - UT_GetEndian() : UT_GetEndian();
        return {{zvheap::kObjectSection, "Objects", bytesOf(table, foreign), endian},
                {zvheap::kReferenceSeqSection, "References", bytesOf(references, foreign), endian},
                {zvheap::kReferrerSeqSection, "Referrers", bytesOf(referrers, foreign), endian}};
    }

  private:
    struct Element {
        uint32_t type = 0, classIndex = 0, size = 0, length = 0, held = 0;
        std::vector<uint32_t> references;
    };

    static std::vector<unsigned char> bytesOf(const std::vector<uint32_t>& words, bool foreign) {
        std::vector<unsigned char> out(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i) {
            zvnative::store32(&out[4 * i], foreign ? __builtin_bswap32(words[i]) : words[i]);
        }
        return out;
    }

    std::vector<Element> elements_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> overrides_;
};

}  // namespace zvreport_test

#endif
