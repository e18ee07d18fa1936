// Finds the class files a kodex command works on: .class files, directories (walked recursively,
// in name order) and .jar files (read through libzip). Hands each class's bytes to a callback.
#ifndef KODEX_TOOL_CLASS_SOURCE_H
#define KODEX_TOOL_CLASS_SOURCE_H

#include <functional>
#include <string>
#include <vector>

// name: the file path, or "jar!entry" for a jar entry. bytes: the whole class file.
using ClassVisitor = std::function<void(const std::string& name, std::vector<char>& bytes)>;

// Visits every class under the paths. A path that cannot be read is reported on stderr and
// counted; the result is the number of such failures (0 when every path was read).
int forEachClass(int count, char** paths, const ClassVisitor& visit);

#endif
