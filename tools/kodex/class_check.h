// How the kodex commands ask libkodex about one class: validity with the failed condition, and a full
// read-write pass. Each call builds its own model over the given bytes and destroys it.
#ifndef KODEX_TOOL_CLASS_CHECK_H
#define KODEX_TOOL_CLASS_CHECK_H

#include <string>
#include <vector>

// True when the class parses fully, every method body down to its instructions and basic blocks.
// Otherwise reason holds the failed condition's text (and the method whose body failed).
bool checkClass(std::vector<char>& bytes, std::string& reason);

// Parses the class fully and writes it into out. False when the library rejects the class (reason
// says why) or the write fails.
bool writeClass(std::vector<char>& bytes, std::vector<char>& out, std::string& reason);

#endif
