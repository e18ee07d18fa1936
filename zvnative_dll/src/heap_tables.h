// The heap snapshot being browsed. HMHeapDump.resetFileInfo hands over the viewer's section references
// and the object table's element count (HeapFileInfo, process-wide); every query resolves them again into
// bounded views (HeapTables), so a closed file's sections read as absent and no index leads outside a
// section: each read is checked first and an index out of range gives the caller's error answer.
// Unguarded: the viewer browses one heap snapshot from one thread.
#ifndef ZVNATIVE_HEAP_TABLES_H
#define ZVNATIVE_HEAP_TABLES_H

#include <stddef.h>
#include <stdint.h>

#include "heap_layout.h"
#include "word_access.h"

namespace zvnative {

enum HeapSection {
    kObjectSection,
    kInfoSection,
    kInstanceSeqSection,
    kReferenceSeqSection,
    kReferrerSeqSection,
    kStackTraceSection,
    kFrameSeqSection,
    kFrameSection,
    kFieldTableSection,
    kFieldSymbolSection,
    kHeapCheckpointSection,
    kHeapSectionCount
};

struct HeapFileInfo {
    int32_t reference[kHeapSectionCount] = {};
    int32_t elementCount = 0;
};

// One section as complete 32-bit words; absent when base is null.
struct WordSection {
    uint8_t* base = nullptr;
    size_t words = 0;

    bool present() const { return base != nullptr; }
    bool has(uint64_t position) const { return position < words; }
    uint32_t word(size_t position) const { return load32(base + 4 * position); }
    void setWord(size_t position, uint32_t value) { store32(base + 4 * position, value); }
    // The word at start + position when both lie in the section.
    bool at(int64_t start, int64_t position, uint32_t* value) const {
        if (start < 0 || position < 0 || !has(uint64_t(start) + uint64_t(position))) return false;
        *value = word(size_t(start + position));
        return true;
    }
};

class HeapTables {
  public:
    explicit HeapTables(const HeapFileInfo& info);
    // Over the snapshot that resetFileInfo selected.
    static HeapTables current();

    // Elements 0 to elementCount - 1; 0 when the viewer's count does not fit the object table.
    uint32_t elementCount() const { return elementCount_; }
    bool isElement(int64_t index) const { return index >= 0 && index < int64_t(elementCount_); }
    // Element words; index must pass isElement.
    uint32_t objectWord(uint32_t index, uint32_t word) const {
        return section(kObjectSection).word(size_t(index) * heap::kObjectWords + word);
    }
    void setObjectWord(uint32_t index, uint32_t word, uint32_t value) {
        sections_[kObjectSection].setWord(size_t(index) * heap::kObjectWords + word, value);
    }
    uint32_t typeOf(uint32_t index) const { return objectWord(index, heap::kTypeWord) & heap::kTypeMask; }
    uint8_t* element(uint32_t index) const {
        return section(kObjectSection).base + size_t(index) * heap::kObjectWords * 4;
    }

    const WordSection& section(HeapSection s) const { return sections_[s]; }
    // Elements of fixed word counts (stack traces, frames, field table): the element's first word position
    // when the whole element lies in the section.
    bool elementAt(HeapSection s, int64_t index, uint32_t wordsPerElement, size_t* first) const;

    // The field symbols, as bytes.
    const uint8_t* symbols() const { return symbols_; }
    size_t symbolBytes() const { return symbolBytes_; }

  private:
    WordSection sections_[kHeapSectionCount];
    const uint8_t* symbols_ = nullptr;
    size_t symbolBytes_ = 0;
    uint32_t elementCount_ = 0;
};

void setHeapFileInfo(const HeapFileInfo& info);
const HeapFileInfo& heapFileInfo();

// Sets the last-error text and prints it to standard error: the one way a heap query reports tables
// whose indexes lead outside their sections.
void reportHeapFault(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zvnative

#endif
