// A profile snapshot (".zvp") from the threads' call trees: the trees joined under one root with one
// node per thread, as the node table of cct_table.h, and the symbol table that names every node's
// method.
//   "SymbolTable"  run information, snapshot times, then each class's record (the second class text is
//                  the source file's name) followed by its methods' records, each with its method-lines
//                  record when it has line data; ends with tag 44;
//   "CCT Node"     node 1 is the root (method id 0); its children are one node per thread, whose method
//                  is a method of the class "<thread>" named after the thread, with signature "()";
//                  below them the thread's frames. Method ids are the symbol table's. A node's
//                  hierarchical time is its self time plus its children's, exactly; times are cycles;
//   "Line Info"    no records; ends with tag 45.
// Values beyond their fields are not truncated: calls above 16777215 are written as 16777215 (said
// once on standard error), and a tree with more nodes than the table can address is refused.
// Plain functions; any thread.
#ifndef ZVPROFILER_PROFILE_IMAGE_H
#define ZVPROFILER_PROFILE_IMAGE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "cct_table.h"
#include "output_place.h"
#include "record_stream.h"
#include "snapshot_file.h"
#include "thread_tree.h"

namespace zvprofiler {

struct ThreadProfile {
    std::string name;
    std::vector<ThreadTree::Node> nodes;  // ThreadTree::closedAt
};

// A node's method as the symbol table names it.
struct SymbolMethod {
    std::string className, sourceFile, name, descriptor;
    int32_t firstLine = 0, lineCount = 0;
};

struct ProfileImage {
    std::vector<unsigned char> symbolTable, lineInfo;
    std::vector<zvprofile::CctNode> nodes;  // nodes[i] is node i + 1
    uint32_t root = 1;
};

// False with why set when the tree cannot be written in the table's fields.
bool buildProfileImage(const std::vector<ThreadProfile>& threads,
                       const std::function<SymbolMethod(ThreadTree::Key)>& resolve,
                       const zvclient::RunFacts& run, ProfileImage* image, std::string* why);

// Writes the image in place; the path, or an empty text with why set.
std::string writeProfileSnapshot(const ProfileImage& image, const zvclient::OutputPlace& place,
                                 std::string* why);

}  // namespace zvprofiler

#endif
