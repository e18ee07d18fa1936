// The format faults that make a JVM refuse a class with ClassFormatError although libkodex, by its own
// rules, reads it: constant-pool references of the wrong kind, illegal modified UTF-8, attributes whose
// length disagrees with their contents, attributes repeated where one is allowed, line and local-variable
// entries outside the code. `kodex check` reports them beside the library's verdict; the library itself
// keeps accepting what it accepts. Independent of libkodex; reads the bytes as HotSpot's class-file
// parser does for classes it verifies, attributes of newer versions only from those versions on.
#ifndef KODEX_TOOL_CLASS_FORMAT_H
#define KODEX_TOOL_CLASS_FORMAT_H

#include <string>
#include <vector>

// True when none of those faults is found; otherwise reason describes the first one.
bool checkClassFormat(const std::vector<char>& bytes, std::string& reason);

#endif
