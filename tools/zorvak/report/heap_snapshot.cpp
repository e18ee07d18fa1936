/*
 * Loads a snapshot in stages, each relying on the one before: open the file, register its sections
 * with the viewer library, read the class names, check the tables, compute dominators and shortest
 * paths, then fill the model. Element numbers are kept as object indexes throughout, so the
 * results of the graph steps can be copied straight into the model. The model is not touched until
 * the graph work has succeeded; after that, the retained size step can still fail and leave it
 * filled.
 */
#include "heap_snapshot.h"

#include <deque>
#include <vector>

#include "dominator.h"
#include "heap_graph.h"
#include "heap_snapshot_format.h"
#include "java_display_name.h"
#include "open_snapshot.h"
#include "section_reference.h"
#include "symbol_table.h"
#include "ut_snapshot.h"
#include "zvnative.h"

namespace zvreport {

namespace {

using zvnative::HeapTables;
using zvsnapshot::OpenSnapshot;
using zvsnapshot::SymbolClass;
using zvsnapshot::SymbolTable;

// Ties a section's number in the file to its slot in HeapFileInfo. The name serves error messages,
// and a missing section is an error when required is set.
struct SectionRole {
    uint32_t type;
    zvnative::HeapSection section;
    const char* name;
    bool required;
};

const SectionRole kSections[] = {
    {zvheap::kObjectSection, zvnative::kObjectSection, "object table", true},
    {zvheap::kInfoSection, zvnative::kInfoSection, "information", false},
    {zvheap::kInstanceSeqSection, zvnative::kInstanceSeqSection, "instance sequence", false},
    {zvheap::kReferenceSeqSection, zvnative::kReferenceSeqSection, "reference sequence", true},
    {zvheap::kReferrerSeqSection, zvnative::kReferrerSeqSection, "referrer sequence", true},
    {zvheap::kStackTraceSection, zvnative::kStackTraceSection, "stack traces", false},
    {zvheap::kFrameSeqSection, zvnative::kFrameSeqSection, "frame sequence", false},
    {zvheap::kFrameSection, zvnative::kFrameSection, "frames", false},
    {zvheap::kFieldTableSection, zvnative::kFieldTableSection, "field table", false},
    {zvheap::kFieldSymbolSection, zvnative::kFieldSymbolSection, "field symbols", false},
    {zvheap::kHeapCheckpointSection, zvnative::kHeapCheckpointSection, "heap checkpoints", false},
};

// A path without a slash is returned whole; "a/b.zvh" gives "b.zvh".
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The section references of one file, retired before the file closes.
class FileReferences {
  public:
    explicit FileReferences(int fileid) : fileid_(fileid) {}
    ~FileReferences() { zvnative::forgetFile(fileid_); }
    // A copy would make forgetFile run twice for one file.
    FileReferences(const FileReferences&) = delete;
    FileReferences& operator=(const FileReferences&) = delete;

  private:
    int fileid_;
};

// Hands every heap section of the file to the library's tables, brought to this machine's order.
bool mapSections(const OpenSnapshot& file, zvnative::HeapFileInfo* info, std::string* error) {
    for (const SectionRole& role : kSections) {
        if (!file.has(role.type)) {
            if (!role.required) continue;
            *error = std::string("no ") + role.name + " section (type " + std::to_string(role.type) + ")";
            return false;
        }
        unsigned char* data;
        size_t size;
        if (!file.section(role.type, role.name, &data, &size, error)) return false;
        // Conversion works on the section's data in place and has to come before the library is
        // given the reference. Field symbols are passed on as they are.
        if (role.type != zvheap::kFieldSymbolSection &&
            !heapCheckConvertEndian(file.id(), static_cast<int32_t>(role.type), data)) {
            *error = std::string(role.name) + ": the section cannot be brought to this machine's byte order";
            return false;
        }
        int32_t reference = zvnative::referSection(file.id(), static_cast<int>(role.type), data, size);
        // Reference 0 means failure, so it is not stored.
        if (reference == 0) {
            *error = std::string(role.name) + ": the section cannot be referred to";
            return false;
        }
        info->reference[role.section] = reference;
        if (role.section == zvnative::kObjectSection) {
            // An element is ten 32-bit words, so 4000 bytes make 100 elements; a partial element
            // at the end is dropped by the division. The upper limit keeps the count within the
            // int32_t that holds it. As the object table is required, success implies that
            // elementCount was set.
            uint64_t elements = size / (zvnative::heap::kObjectWords * 4);
            if (elements == 0 || elements > INT32_MAX) {
                *error = "object table: " + std::to_string(size) + " bytes hold no usable number of objects";
                return false;
            }
            info->elementCount = static_cast<int32_t>(elements);
        }
    }
    return true;
}

// Every neighbour of every element lies in the tables, and the lists claim no more entries than their
// sequences hold, so the graph code below never meets a fault and never walks more than the file holds.
bool checkTables(const HeapTables& tables, Genesis_Reference_Graph& references,
                 Genesis_Referrer_Graph& referrers, std::string* error) {
    // The sums are 64-bit because fewer than 2^31 elements of at most 2^32 - 1 entries each stay
    // below 2^63 and cannot wrap.
    uint64_t claimedReferences = 0, claimedReferrers = 0;
    uint32_t n = tables.elementCount();
    for (uint32_t i = 1; i < n; ++i) {
        uint32_t type = tables.typeOf(i);
        // The type that has no references is left out, so its count word does not add to the
        // claim.
        if (zvnative::heap::hasReferenceList(type) && type != zvnative::heap::kNoReferencesType) {
            claimedReferences += tables.objectWord(i, zvnative::heap::kReferenceCountWord);
        }
        if (zvnative::heap::isOrdinary(type)) {
            claimedReferrers += tables.objectWord(i, zvnative::heap::kReferrerCountWord);
        }
    }
    // This comes before the neighbour walk below, so oversized counts are refused before they can
    // drive its loops.
    if (claimedReferences > tables.section(zvnative::kReferenceSeqSection).words) {
        *error = "object table: the objects claim " + std::to_string(claimedReferences) +
                 " references; the reference sequence holds " +
                 std::to_string(tables.section(zvnative::kReferenceSeqSection).words);
        return false;
    }
    if (claimedReferrers > tables.section(zvnative::kReferrerSeqSection).words) {
        *error = "object table: the objects claim " + std::to_string(claimedReferrers) +
                 " referrers; the referrer sequence holds " +
                 std::to_string(tables.section(zvnative::kReferrerSeqSection).words);
        return false;
    }
    // Starts at 0, unlike the counting above: the virtual root has neighbours in the graphs though
    // it is no object.
    for (uint32_t i = 0; i < n; ++i) {
        int32_t node = static_cast<int32_t>(i);
        for (int32_t k = 0;; ++k) {
            int32_t next = references.getSibling(node, k);
            // The end of a list and a neighbour outside the tables are separate results; the first
            // ends this list, the second fails the file.
            if (next == Abstract_Graph::kNoMore) break;
            if (next == Abstract_Graph::kOutside) {
                *error = "object table: reference " + std::to_string(k) + " of object " + std::to_string(i) +
                         " lies outside the tables";
                return false;
            }
        }
        for (int32_t k = 0;; ++k) {
            int32_t next = referrers.getSibling(node, k);
            if (next == Abstract_Graph::kNoMore) break;
            if (next == Abstract_Graph::kOutside) {
                *error = "object table: referrer " + std::to_string(k) + " of object " + std::to_string(i) +
                         " lies outside the tables";
                return false;
            }
        }
    }
    return true;
}

// Root entries are settled first, then types that are neither objects nor classes, because the
// class word is read only for what remains. A type 5 element becomes "record of type 5".
std::string describe(const HeapTables& tables, const SymbolTable& symbols, uint32_t i) {
    uint32_t type = tables.typeOf(i);
    if (type >= zvheap::kFirstRootEntry && type <= zvheap::kLastRootEntry) {
        return std::string(zvheap::rootKindName(type)) + " root";
    }
    if (!zvnative::heap::isOrdinary(type) && type != zvheap::kClassObject) {
        return "record of type " + std::to_string(type);
    }
    uint32_t classIndex = tables.objectWord(i, zvheap::kClassWord);
    const SymbolClass* cls = symbols.findClass(classIndex);
    // Without a class record the number stands in for the name, so a snapshot with no symbol table
    // still gets descriptions.
    std::string name =
        cls != nullptr ? zvjava::javaClassName(cls->name) : "class " + std::to_string(classIndex);
    if (type == zvheap::kClassObject) return "class " + name;
    if (type == zvheap::kObjectArray || type == zvheap::kPrimitiveArray) {
        std::string length = std::to_string(tables.objectWord(i, zvheap::kArrayLengthWord));
        // The length goes into the first pair of brackets, the outermost dimension: "int[][]" with
        // length 4 becomes "int[4][]". A name without brackets gets them appended, as in "class
        // 12[4]".
        size_t brackets = name.find("[]");
        if (brackets == std::string::npos) return name + "[" + length + "]";
        return name.insert(brackets + 1, length);
    }
    return name;
}

}  // namespace

bool loadHeapSnapshot(const std::string& path, HeapModel* model, std::string* error) {
    OpenSnapshot file;
    if (!file.open(path, error)) return false;
    // Declared after file so that it is destroyed before it; the references must be dropped while
    // the file is still open.
    FileReferences references(file.id());
    zvnative::HeapFileInfo info;
    if (!mapSections(file, &info, error)) return false;
    SymbolTable symbols;
    if (file.has(UT_SECTION_SYMBOL_TABLE)) {
        unsigned char* data;
        size_t size;
        if (!file.section(UT_SECTION_SYMBOL_TABLE, UT_SECTION_NAME_SYMBOL_TABLE, &data, &size, error) ||
            !symbols.read(data, size, error)) {
            return false;
        }
    }
    HeapTables tables(info);
    uint32_t n = tables.elementCount();
    Genesis_Reference_Graph successors(tables);
    Genesis_Referrer_Graph predecessors(tables);
    // Has to precede the dominator computation and the search below, which both follow the graphs.
    if (!checkTables(tables, successors, predecessors, error)) return false;

    std::vector<int32_t> idom;
    // A result other than the full element count is taken as failure.
    if (Heap_Graph::getDominatorTree(successors, predecessors, 0, static_cast<int32_t>(n), &idom) !=
        static_cast<int32_t>(n)) {
        *error = "object table: the dominators cannot be computed";
        return false;
    }
    // A shortest path from the roots: each object's first finder, breadth first from the virtual root.
    std::vector<int32_t> finder(n, -1);
    std::deque<int32_t> queue{0};
    // A finder of 0 or more also marks an element as seen. Setting it for the virtual root keeps a
    // reference back to 0 from queueing it again.
    finder[0] = 0;
    while (!queue.empty()) {
        int32_t at = queue.front();
        queue.pop_front();
        for (int32_t k = 0;; ++k) {
            int32_t next = successors.getSibling(at, k);
            if (next == Abstract_Graph::kNoMore) break;
            // The first finder wins. If 0 leads to 1 and 2, and both refer to 3, then 3 keeps
            // finder 1; as the queue is first in, first out, no later finder can be nearer to the
            // root.
            if (next < 0 || finder[static_cast<size_t>(next)] >= 0) continue;
            finder[static_cast<size_t>(next)] = at;
            queue.push_back(next);
        }
    }

    model->title = baseName(path);
    model->objects.assign(n, HeapObject());
    for (uint32_t i = 1; i < n; ++i) {
        HeapObject& o = model->objects[i];
        uint32_t type = tables.typeOf(i);
        o.description = describe(tables, symbols, i);
        // Root entries and other records keep size 0, so they add no bytes of their own to the
        // retained sizes.
        if (zvnative::heap::isOrdinary(type) || type == zvheap::kClassObject) {
            o.shallowSize = tables.objectWord(i, zvheap::kSizeWord);
        }
        // Both arrays can hold a negative number for an element that was not reached. It becomes 0
        // here, since a cast to unsigned would give an index far outside the model.
        o.dominator = idom[i] > 0 ? static_cast<uint32_t>(idom[i]) : 0;
        o.towardRoot = finder[i] > 0 ? static_cast<uint32_t>(finder[i]) : 0;
        if (const char* kind = zvheap::rootKindName(type)) o.rootKind = kind;
    }
    // Comes last because it needs the shallow sizes and dominators of all objects, and it
    // validates the links again before summing.
    return computeRetainedSizes(*model, error);
}

}  // namespace zvreport
