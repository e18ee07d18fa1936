// NewCCT: the call-context tree as it lies in its mapped section (cct_layout.h). Every operation reads
// and writes the section in place, so a filtered and recomputed tree is also the file's; the object
// holds only the section's address and length. Indexes are checked before any read: a node outside
// 0..N, or an N that the section cannot hold, is never read. Walks keep an explicit stack and stop
// (with a message) after meeting more nodes than the tree has, so a bad tree cannot hang them.
// Not thread-safe: the viewer calls from one thread.
#ifndef ZVNATIVE_NEW_CCT_H
#define ZVNATIVE_NEW_CCT_H

#include <stddef.h>
#include <stdint.h>

#include "cct_layout.h"

class NewCCT {
  public:
    NewCCT(uint8_t* section, size_t size);

    // The header is there and nodes 0 to N lie inside the section.
    bool holdsNodes() const { return holdsNodes_; }
    bool isNode(uint32_t index) const { return holdsNodes_ && index <= numNodes_; }

    // Header fields; 0 when the section has no header.
    uint32_t numNodes() const { return headerWord(zvnative::cct::kNumNodes); }
    uint32_t rootNode() const { return headerWord(zvnative::cct::kRootNode); }
    uint32_t focusDepth() const { return headerWord(zvnative::cct::kFocusDepth); }
    uint32_t flags() const { return headerWord(zvnative::cct::kFlags); }
    void setFocusDepth(uint32_t depth) { setHeaderWord(zvnative::cct::kFocusDepth, depth); }
    void setFlags(uint32_t flags) { setHeaderWord(zvnative::cct::kFlags, flags); }

    // Node fields, decoded; index must pass isNode.
    uint64_t selfTime(uint32_t index) const;
    uint64_t hierTime(uint32_t index) const;
    uint64_t selfMemory(uint32_t index) const;
    uint64_t hierMemory(uint32_t index) const;
    uint32_t methodID(uint32_t index) const;  // 0xFFFFFF reads as 0
    uint32_t parentNode(uint32_t index) const;
    uint32_t firstChild(uint32_t index) const;  // the field: the owner of a recursive node
    uint32_t nextSibling(uint32_t index) const;
    uint32_t numCalls(uint32_t index) const;
    uint8_t focusMark(uint32_t index) const { return node(index)[zvnative::cct::kFocusMark]; }
    bool isRecursive(uint32_t index) const { return node(index)[zvnative::cct::kRecursive] != 0; }
    bool isIncluded(uint32_t index) const { return focusMark(index) == focusDepth(); }
    void setFocusMark(uint32_t index, uint8_t mark) { node(index)[zvnative::cct::kFocusMark] = mark; }
    // Encodes and stores the hierarchical values.
    void setHier(uint32_t index, uint64_t time, uint64_t memory);

    // Focus: marks the node (depth + 1) and, unless recursive, its included descendants; exclusion
    // stops at children of the given method, which keep their marks.
    void includeByFocus(uint32_t index);
    void excludeByFocus(uint32_t index, uint32_t method);
    // Recomputes hierarchical time and memory over the included nodes below index.
    void calcData(uint32_t index);
    // Undoes one focus step's marks; clearFocus (only when dirty) drops every mark and the depth.
    void decrementCounters();
    void clearFocus();

    // Print the first fault found to standard output; 1 when there was one, else 0.
    int CheckNode(uint32_t index) const;
    int CheckCCT() const;

  private:
    uint8_t* node(uint32_t index) const {
        return section_ + zvnative::cct::kHeaderSize + size_t(index) * zvnative::cct::kNodeSize;
    }
    uint32_t headerWord(size_t offset) const { return hasHeader_ ? zvnative::load32(section_ + offset) : 0; }
    void setHeaderWord(size_t offset, uint32_t value) {
        if (hasHeader_) zvnative::store32(section_ + offset, value);
    }
    // A walk goes on only while its links stay in the tree and it has met no more nodes than the tree
    // holds; otherwise it stops with a message.
    bool stepAllowed(uint64_t* steps, uint32_t start) const;
    bool linkInTree(uint32_t link) const;
    void mark(uint32_t index, bool exclude, uint32_t method);
    bool childrenCheck(uint32_t index) const;
    bool parentChainsEndAtRoot() const;

    uint8_t* section_;
    size_t size_;
    bool hasHeader_;
    bool holdsNodes_;
    uint32_t numNodes_;
};

#endif
