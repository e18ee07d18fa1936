#include "profile_snapshot.h"

#include <vector>

#include "new_cct.h"
#include "snapshot_file.h"
#include "symbol_table.h"
#include "ut_snapshot.h"
#include "ut_timing.h"
#include "zvnative.h"

namespace zvreport {

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

class ProfileReader {
  public:
    ProfileReader(const NewCCT& tree, const SymbolTable& symbols) : tree_(tree), symbols_(symbols) {}

    bool read(ProfileModel* model, std::string* error) {
        if (!tree_.holdsNodes() || !tree_.isNode(tree_.rootNode()) || tree_.rootNode() == 0) {
            *error = "CCT Node: the section does not hold the " + std::to_string(tree_.numNodes()) +
                     " nodes its header names, or the root " + std::to_string(tree_.rootNode()) +
                     " is not one";
            return false;
        }
        uint32_t root = tree_.rootNode();
        if (tree_.methodID(root) != 0) {
            *error = "CCT Node: the root names method " + std::to_string(tree_.methodID(root)) + ", not 0";
            return false;
        }
        seen_.assign(size_t(tree_.numNodes()) + 1, false);
        seen_[root] = true;
        for (uint32_t t = tree_.firstChild(root); t != 0; t = tree_.nextSibling(t)) {
            ProfileThread thread;
            if (!claim(t, error) || !readThread(t, &thread, error)) return false;
            model->threads.push_back(std::move(thread));
        }
        return true;
    }

  private:
    // Every node is met once: a link to a node already met, or outside the tree, is a broken tree.
    bool claim(uint32_t node, std::string* error) {
        if (!tree_.isNode(node) || seen_[node]) {
            *error = "CCT Node: node " + std::to_string(node) +
                     (tree_.isNode(node) ? " is reached twice" : " is outside the tree");
            return false;
        }
        seen_[node] = true;
        return true;
    }

    bool methodName(uint32_t node, std::string* name, std::string* error) const {
        const SymbolMethod* method = symbols_.findMethod(static_cast<int32_t>(tree_.methodID(node)));
        if (method == nullptr) {
            *error = "CCT Node: node " + std::to_string(node) + " names method " +
                     std::to_string(tree_.methodID(node)) + ", which the symbol table does not name";
            return false;
        }
        *name = symbols_.displayName(*method);
        return true;
    }

    bool readThread(uint32_t node, ProfileThread* thread, std::string* error) {
        const SymbolMethod* method = symbols_.findMethod(static_cast<int32_t>(tree_.methodID(node)));
        const SymbolClass* cls = method ? symbols_.findClass(method->classId) : nullptr;
        if (cls == nullptr || cls->name != kThreadClass) {
            *error = "CCT Node: node " + std::to_string(node) + " below the root names method " +
                     std::to_string(tree_.methodID(node)) + ", which is not a thread";
            return false;
        }
        std::vector<ProfileFrame>& frames = thread->frames;
        frames.push_back(frame(node, method->name, ProfileFrame::kNoParent));
        // Depth-first with an explicit stack: a tree is as deep as the program's deepest recursion.
        std::vector<std::pair<uint32_t, uint32_t>> stack{{node, 0}};
        while (!stack.empty()) {
            auto [at, index] = stack.back();
            stack.pop_back();
            if (tree_.isRecursive(at)) continue;  // its first-child field names its owner, not a child
            for (uint32_t child = tree_.firstChild(at); child != 0; child = tree_.nextSibling(child)) {
                std::string name;
                if (!claim(child, error) || !methodName(child, &name, error)) return false;
                frames.push_back(frame(child, std::move(name), index));
                stack.push_back({child, static_cast<uint32_t>(frames.size() - 1)});
            }
        }
        for (size_t i = frames.size(); i-- > 1;) {
            ProfileFrame& parent = frames[frames[i].parent];
            parent.totalTime = saturatingAdd(parent.totalTime, frames[i].totalTime);
        }
        return true;
    }

    ProfileFrame frame(uint32_t node, std::string name, uint32_t parent) const {
        ProfileFrame f;
        f.name = std::move(name);
        f.parent = parent;
        f.calls = tree_.numCalls(node);
        f.selfTime = tree_.selfTime(node);
        f.totalTime = f.selfTime;
        return f;
    }

    const NewCCT& tree_;
    const SymbolTable& symbols_;
    std::vector<bool> seen_;
};

}  // namespace

bool loadProfileSnapshot(const std::string& path, ProfileModel* model, std::string* error) {
    SnapshotFile file;
    if (!file.open(path, error)) return false;
    unsigned char *symbolData, *treeData;
    size_t symbolSize, treeSize;
    if (!file.section(UT_SECTION_SYMBOL_TABLE, UT_SECTION_NAME_SYMBOL_TABLE, &symbolData, &symbolSize,
                      error) ||
        !file.section(UT_SECTION_CCT_NODE, UT_SECTION_NAME_CCT_NODE, &treeData, &treeSize, error)) {
        return false;
    }
    SymbolTable symbols;
    if (!symbols.read(symbolData, symbolSize, error)) return false;
    // The view is private: converting a foreign tree changes this process's copy only.
    if (UT_FileCheckSectionEndian(file.id(), UT_SECTION_CCT_NODE)) {
        if (treeSize > INT32_MAX || !CCTConvertEndian(treeData, static_cast<int32_t>(treeSize))) {
            *error =
                "CCT Node: the tree cannot be brought to this machine's byte order: it does not hold the "
                "nodes its header names";
            return false;
        }
        UT_FileConvertSectionEndian(file.id(), UT_SECTION_CCT_NODE);
    }
    NewCCT tree(treeData, treeSize);
    model->title = baseName(path);
    model->ticksPerSecond = static_cast<double>(UT_GetClockRate());
    model->threads.clear();
    return ProfileReader(tree, symbols).read(model, error);
}

}  // namespace zvreport
