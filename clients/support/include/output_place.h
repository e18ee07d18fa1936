// Where the reference clients write: the agent's snapshot directory (-zv_snapshot_dir; the current
// directory without it), under the base name of the agent's output file (-zv_output_file, without
// directories and extension) or "snapshot". A snapshot taken with a name uses that name instead.
// Text files are written whole to a hidden temporary file and then linked under a name that no file
// has yet (base.ext, base_1.ext, ...), so a reader never sees half a file and nothing is overwritten.
// Stateless; any thread.
#ifndef ZVCLIENT_OUTPUT_PLACE_H
#define ZVCLIENT_OUTPUT_PLACE_H

#include <string>

namespace zvclient {

struct OutputPlace {
    std::string directory;  // empty: the current directory
    std::string base;
};

// The place for a snapshot of the given name (null or empty: the run's default base).
OutputPlace outputPlace(const char* snapshotName);

// The base name of a path: no directories, and no extension after its last dot.
std::string baseName(const std::string& path);

// Writes text to the first free name directory/base[_n]ext (n from 1 to 9999); returns the path, or an
// empty text with why set.
std::string writeNewTextFile(const OutputPlace& place, const std::string& extension, const std::string& text,
                             std::string* why);

}  // namespace zvclient

#endif
