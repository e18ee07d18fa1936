/*
 * Turns a snapshot file into a ProfileFile and refuses it when a step fails. readProfileFile opens
 * the container, finds both sections and reads the symbol table, copies its methods into the map,
 * then decodes the nodes and walks the tree. The order matters: the walk looks methods up in the
 * map and follows links that readCct has already held to the node range. After a refusal the
 * result may be partly filled, so the return value decides whether it can be used.
 */
#include "profile_file.h"

#include "open_snapshot.h"
#include "symbol_table.h"

namespace zvprofile {

namespace {

void declare(const zvsnapshot::SymbolTable& symbols, ProfileFile* file) {
    file->clockMhz = symbols.clockMhz();
    for (const zvsnapshot::SymbolMethod& s : symbols.methods()) {
        const zvsnapshot::SymbolClass& owner = *symbols.findClass(s.classId);
        ProfileMethod& m = file->methods[static_cast<uint32_t>(s.id)];
        m.className = owner.name;
        m.sourceFile = owner.secondText;
        m.name = s.name;
        m.descriptor = s.signature;
        m.firstLine = s.firstLine;  // 0 without a lines record
        m.lineCount = s.numberOfLines;
    }
}

// The tree as every reader walks it: the root names no method, its children are threads, each other
// node names a method of the symbol table, and no node is met twice (so no walk can loop).
bool checkTree(const ProfileFile& file, std::string* why) {
    const CctNode& root = file.node(file.root);
    if (root.method != 0) {
        *why = "the root names method " + std::to_string(root.method) + ", not 0";
        return false;
    }
    // Indexed by node number, which starts at 1, hence the extra slot. The root is marked at once,
    // so a link back to it is refused.
    std::vector<bool> seen(file.nodes.size() + 1, false);
    seen[file.root] = true;
    // Each step marks a new node or ends the walk: if node 3's sibling is 2 and 2's sibling is 3,
    // the second arrival at 2 is refused.
    auto claim = [&](uint32_t index) {
        if (!seen[index]) {
            seen[index] = true;
            return true;
        }
        *why = "node " + std::to_string(index) + " is reached twice";
        return false;
    };
    for (uint32_t thread = root.firstChild; thread != 0; thread = file.node(thread).nextSibling) {
        if (!claim(thread)) return false;
        const ProfileMethod* m = file.methodOf(file.node(thread));
        if (m == nullptr || m->className != kThreadClass) {
            *why = "node " + std::to_string(thread) + " below the root names method " +
                   std::to_string(file.node(thread).method) + ", which is not a thread";
            return false;
        }
        // Depth-first with an explicit stack: a tree is as deep as the program's deepest recursion.
        std::vector<uint32_t> stack{thread};
        while (!stack.empty()) {
            // The reference is into file.nodes, not the stack, so it stays valid after the pop.
            const CctNode& at = file.node(stack.back());
            stack.pop_back();
            // A recursive node gives no child here; following its field would claim its owner a
            // second time and refuse the tree.
            for (uint32_t child = at.firstChildInTree(); child != 0; child = file.node(child).nextSibling) {
                if (!claim(child)) return false;
                if (file.methodOf(file.node(child)) == nullptr) {
                    *why = "node " + std::to_string(child) + " names method " +
                           std::to_string(file.node(child).method) + ", which the symbol table does not name";
                    return false;
                }
                stack.push_back(child);
            }
        }
    }
    return true;
}

}  // namespace

bool readProfileFile(const std::string& path, ProfileFile* file, std::string* why) {
    *file = ProfileFile();
    zvsnapshot::OpenSnapshot snapshot;
    unsigned char *symbolData, *treeData;
    size_t symbolSize, treeSize;
    zvsnapshot::SymbolTable symbols;
    if (!snapshot.open(path, why) ||
        !snapshot.section(UT_SECTION_SYMBOL_TABLE, UT_SECTION_NAME_SYMBOL_TABLE, &symbolData, &symbolSize,
                          why) ||
        !snapshot.section(UT_SECTION_CCT_NODE, UT_SECTION_NAME_CCT_NODE, &treeData, &treeSize, why) ||
        !symbols.read(symbolData, symbolSize, why)) {
        return false;
    }
    // Method 0 in the map would let checkTree accept nodes that name no method, as methodOf would
    // then find them one.
    if (symbols.findMethod(0) != nullptr) {
        *why = std::string(UT_SECTION_NAME_SYMBOL_TABLE) +
               ": method 0 has no valid id (a node names 0 for none)";
        return false;
    }
    declare(symbols, file);
    bool foreign = snapshot.isForeign(UT_SECTION_CCT_NODE);
    if (!readCct(treeData, treeSize, foreign, &file->nodes, &file->root, why) || !checkTree(*file, why)) {
        *why = std::string(UT_SECTION_NAME_CCT_NODE) + ": " + *why;
        return false;
    }
    return true;
}

}  // namespace zvprofile
