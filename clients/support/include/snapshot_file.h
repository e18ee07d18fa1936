// Writing a snapshot file of the reference clients through the container of libzvutil: a new file under
// a name no file has (UT_GrabFile: base.ext, then base_1.ext, ...) in the client's output place, with
// the standard four sections. A profile's call tree is filled into its reserved section through the
// mapping. A failure removes the file again, so no half-written snapshot is left. The container's
// file table and name buffer are process-wide: every write holds named lock 1, the clients' lock for
// their snapshot files.
#ifndef ZVCLIENT_SNAPSHOT_FILE_H
#define ZVCLIENT_SNAPSHOT_FILE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "output_place.h"

namespace zvclient {

struct SnapshotSections {
    int kind = 0;                                       // UT_SNAPSHOT_CCT or UT_SNAPSHOT_COVERAGE
    std::vector<unsigned char> symbolTable;             // section 1
    std::vector<unsigned char> methodData;              // section 15 (coverage)
    uint32_t treeSize = 0;                              // section 3 (profile): its size,
    std::function<void(unsigned char* tree)> fillTree;  // and what writes it into the mapping
    std::vector<unsigned char> lineInfo;                // section 2
};

// The path written, or an empty text with why set.
std::string writeSnapshotFile(const OutputPlace& place, const SnapshotSections& sections, std::string* why);

}  // namespace zvclient

#endif
