// Reading a profile snapshot (".zvp", as the profiler writes it) into plain data: the symbol table's
// methods and the call tree's nodes, decoded. The one reader of the format: the zorvak program's
// commands, summaries and HTML report and the tests all read through it. The file is mapped read-only
// and privately, the symbol table is walked with the bounded walk and the tree is checked to lie in its
// section and to be a tree (every node met once from the root, threads below the root, every other
// node naming a method of the symbol table), so a damaged or cut file is refused with one line. Not
// thread-safe: the container's file table is process-wide.
#ifndef ZVPROFILE_PROFILE_FILE_H
#define ZVPROFILE_PROFILE_FILE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "cct_table.h"

namespace zvprofile {

struct ProfileMethod {
    std::string className;  // internal form; kThreadClass for the thread nodes' methods
    std::string sourceFile;
    std::string name, descriptor;
    int32_t firstLine = 0, lineCount = 0;
};

struct ProfileFile {
    std::map<uint32_t, ProfileMethod> methods;  // by method id
    std::vector<CctNode> nodes;                 // nodes[i] is node i + 1
    uint32_t root = 0;
    uint32_t clockMhz = 0;  // the run's processor clock (run information), 0 when unknown

    const CctNode& node(uint32_t index) const { return nodes[index - 1]; }
    // The method of a node; null for the root and for an id the symbol table does not name.
    const ProfileMethod* methodOf(const CctNode& n) const {
        auto found = methods.find(n.method);
        return found == methods.end() ? nullptr : &found->second;
    }
};

// False with why set (one line, without the path) when the file cannot be opened, is no profile, or
// holds a broken symbol table or tree.
bool readProfileFile(const std::string& path, ProfileFile* file, std::string* why);

}  // namespace zvprofile

#endif
