/*
 * Joins the threads' call trees into one node table, builds the symbol table that names their
 * methods, and hands both over to be written as a snapshot. buildProfileImage places each thread's
 * nodes in one block under a common root, shifts their links by the block's start and computes
 * amounts from the children upward, while Symbols numbers methods as nodes ask for them. The
 * symbol records are made after the nodes, when the classes and their method counts are known.
 */
#include "profile_image.h"

#include <atomic>
#include <cstdio>
#include <map>

#include "ut_records.h"
#include "ut_snapshot_format.h"

namespace zvprofiler {

namespace {

const char kThreadSignature[] = "()";
constexpr uint32_t kLargestClassId = 65535;
constexpr int32_t kLargestJShort = 32511;

// Shared by all threads and never reset; exchange tells one caller that it came first, so the line
// is printed once per process.
std::atomic<bool> saidCalls{false};

uint32_t callsField(uint64_t calls) {
    if (calls <= zvprofile::kCctLargest24) return static_cast<uint32_t>(calls);
    if (!saidCalls.exchange(true))
        std::fprintf(stderr, "zorvak profiler: calls above 16777215 on one path are written as 16777215\n");
    return zvprofile::kCctLargest24;
}

// The symbol table's classes and methods, numbered in the order the tree first names them.
class Symbols {
  public:
    uint32_t idOf(const SymbolMethod& m) {
        // Line data is not part of the key, so the first caller's lines stand for all with the
        // same names. The line feeds keep "ab", "c" apart from "a", "bc".
        std::string key = m.className + '\n' + m.sourceFile + '\n' + m.name + '\n' + m.descriptor;
        auto found = methodIds_.find(key);
        if (found != methodIds_.end()) return found->second;
        std::string classKey = m.className + '\n' + m.sourceFile;
        auto cls = classIndex_.find(classKey);
        if (cls == classIndex_.end()) {
            cls = classIndex_.emplace(classKey, classes_.size()).first;
            classes_.push_back({m.className, m.sourceFile, {}});
        }
        // Taken before the insertion enlarges the map; ids start at 1 because 0 means no method.
        uint32_t id = static_cast<uint32_t>(methodIds_.size() + 1);
        methodIds_[key] = id;
        classes_[cls->second].methods.push_back({id, m});
        return id;
    }

    size_t count() const { return methodIds_.size(); }

    bool write(zvclient::RecordStream& out, std::string* why) const {
        if (classes_.size() > kLargestClassId) {
            *why = "the profile names more than 65535 classes";
            return false;
        }
        int32_t classId = 0;
        for (const Class& c : classes_) {
            ++classId;
            const char* source = c.sourceFile.empty() ? nullptr : c.sourceFile.c_str();
            bool written = out.put(UT_TAG_CLASS, UT_SnapGetWriteClassLength(c.name.c_str(), source),
                                   [&](unsigned char** at) {
                                       return UT_SnapWriteClass(at, classId, 0, c.name.c_str(), source,
                                                                static_cast<int32_t>(c.methods.size()));
                                   });
            if (!written) {
                *why = "class " + c.name + " does not fit a class record";
                return false;
            }
            for (const auto& entry : c.methods) {
                // Named apart: a lambda may not capture a structured binding before C++20.
                const SymbolMethod& m = entry.second;
                int32_t methodId = static_cast<int32_t>(entry.first);
                out.put(UT_TAG_METHOD, UT_SnapGetWriteMethodLength(m.name.c_str(), m.descriptor.c_str()),
                        [&](unsigned char** at) {
                            return UT_SnapWriteMethod(at, methodId, classId, m.name.c_str(),
                                                      m.descriptor.c_str());
                        });
                if (m.lineCount <= 0 || m.lineCount > kLargestJShort || m.firstLine <= 0) continue;
                out.put(UT_TAG_METHOD_LINES, UT_SnapGetWriteMethodLinesLength(), [&](unsigned char** at) {
                    return UT_SnapWriteMethodLines(at, methodId, m.lineCount, m.firstLine);
                });
            }
        }
        return true;
    }

  private:
    struct Class {
        std::string name, sourceFile;
        std::vector<std::pair<uint32_t, SymbolMethod>> methods;
    };
    std::map<std::string, uint32_t> methodIds_;
    std::map<std::string, size_t> classIndex_;
    std::vector<Class> classes_;
};

}  // namespace

bool buildProfileImage(const std::vector<ThreadProfile>& threads,
                       const std::function<SymbolMethod(ThreadTree::Key)>& resolve,
                       const zvclient::RunFacts& run, ProfileImage* image, std::string* why) {
    *image = ProfileImage();
    // Starts at 1 for the root. Staying below the 24-bit limit keeps each node number within a
    // link field.
    size_t total = 1;
    for (const ThreadProfile& t : threads) total += t.nodes.size();
    if (total >= zvprofile::kCctLargest24) {
        *why = "the call tree has " + std::to_string(total) + " nodes, more than its table can address";
        return false;
    }
    Symbols symbols;
    std::vector<zvprofile::CctNode>& out = image->nodes;
    out.resize(1);  // the root, node 1
    uint32_t previousThread = 0;
    for (const ThreadProfile& thread : threads) {
        if (thread.nodes.empty()) continue;
        // Node i of the thread becomes node base + i; the links carry the shape.
        uint32_t base = static_cast<uint32_t>(out.size()) + 1;
        // The base was taken from the size before this growth: with the root alone it is 2, three
        // nodes take 2 to 4, and the next thread's base is 5. Growth may move the nodes, so the
        // root is reached as out[0] and not through a kept reference.
        out.resize(out.size() + thread.nodes.size());
        SymbolMethod threadMethod;
        threadMethod.className = zvprofile::kThreadClass;
        threadMethod.name = thread.name;
        threadMethod.descriptor = kThreadSignature;
        std::vector<uint64_t> hier(thread.nodes.size()), hierMemory(thread.nodes.size());
        // Children were made after their parents, so a backward walk sees every child first.
        for (size_t i = thread.nodes.size(); i-- > 0;) {
            const ThreadTree::Node& n = thread.nodes[i];
            uint64_t children = 0, childrenMemory = 0;
            for (uint32_t c = n.firstChild; c != 0; c = thread.nodes[c].nextSibling) {
                children += hier[c];
                childrenMemory += hierMemory[c];
            }
            // The thread itself runs no method of its own: its time is its frames'.
            uint64_t own = i == 0 ? children : static_cast<uint64_t>(n.time < 0 ? 0 : n.time);
            if (own < children) own = children;  // a clock step back must not make self time negative
            // The raised value is what the parent adds up, which keeps each total equal to self
            // plus children. A time of 10 over children of 4 and 3 gives self 3; a time of 5 over
            // children of 8 gives 8 and self 0.
            hier[i] = own;
            // Summed in 64 bits apart from the nodes, so a node's clipped 32-bit amount does not
            // enter its parent's sum.
            hierMemory[i] = n.memory + childrenMemory;
            zvprofile::CctNode& node = out[base + i - 1];
            node.hierTime = own;
            node.selfTime = own - children;
            node.selfMemory = static_cast<uint32_t>(n.memory > UINT32_MAX ? UINT32_MAX : n.memory);
            node.hierMemory = static_cast<uint32_t>(hierMemory[i] > UINT32_MAX ? UINT32_MAX : hierMemory[i]);
            node.method = symbols.idOf(i == 0 ? threadMethod : resolve(n.method));
            node.calls = i == 0 ? 1 : callsField(n.calls);
            // The thread's node hangs below the root, node 1; with base 5, a frame whose parent is
            // 0 gets 5 and one whose parent is 2 gets 7.
            node.parent = i == 0 ? 1 : base + n.parent;
            node.firstChild = n.firstChild == 0 ? 0 : base + n.firstChild;
            // A thread's sibling link stays 0 until the next thread that has nodes sets it below.
            node.nextSibling = i == 0 ? 0 : (n.nextSibling == 0 ? 0 : base + n.nextSibling);
        }
        // Thread nodes are the root's children, in the order the threads came.
        if (previousThread == 0)
            out[0].firstChild = base;
        else
            out[previousThread - 1].nextSibling = base;
        previousThread = base;
        out[0].hierTime += hier[0];
        out[0].hierMemory += static_cast<uint32_t>(hierMemory[0] > UINT32_MAX ? UINT32_MAX : hierMemory[0]);
    }
    if (symbols.count() > zvprofile::kCctLargest24) {
        *why = "the profile names more methods than a node can";
        return false;
    }
    image->root = 1;

    zvclient::RecordStream table, lines;
    zvclient::putRunRecords(table, run);
    if (!symbols.write(table, why)) return false;
    table.putTag(UT_TAG_SYMBOL_TABLE_END);
    lines.putTag(UT_TAG_LINE_INFO_END);
    // Filled last: after a refusal by symbols.write the image has nodes but no symbol table, so it
    // is complete only when true is returned.
    image->symbolTable = table.bytes();
    image->lineInfo = lines.bytes();
    return true;
}

std::string writeProfileSnapshot(const ProfileImage& image, const zvclient::OutputPlace& place,
                                 std::string* why) {
    zvclient::SnapshotSections sections;
    sections.kind = UT_SNAPSHOT_CCT;
    sections.symbolTable = image.symbolTable;
    sections.lineInfo = image.lineInfo;
    // Size and content come from the same nodes, as writeCct clears that many bytes. The most
    // nodes buildProfileImage allows, 16777214, need 603979756 bytes, which fits 32 bits.
    sections.treeSize = static_cast<uint32_t>(zvprofile::cctSectionSize(image.nodes.size()));
    // Holds the image by reference, so the image must stay alive and unchanged until the tree has
    // been filled.
    sections.fillTree = [&](unsigned char* tree) { zvprofile::writeCct(tree, image.nodes, image.root); };
    return zvclient::writeSnapshotFile(place, sections, why);
}

}  // namespace zvprofiler
