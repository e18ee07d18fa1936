// Finds the class files a kodex command works on: .class files, directories (walked recursively,
// in name order) and .jar files (read through libzip). Hands each class's bytes to a callback, or each
// class found, read later by the callback's side.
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

// A class the walk found: a jar entry comes read; a class file comes as its path (name), for whoever
// handles it to read with readFoundClass, so that a command working on several threads reads there too.
struct FoundClass {
    std::string name;
    std::vector<char> bytes;  // a jar entry's bytes; a file's once read
    bool isFile = false;
};
using FoundClassVisitor = std::function<void(FoundClass& found)>;

// forEachClass without reading the class files; the result counts the jars and folders that could not be
// read, not the files (readFoundClass tells about those).
int forEachFoundClass(int count, char** paths, const FoundClassVisitor& visit);
// Reads a found class file into bytes (a jar entry is already read); false when it cannot be read.
bool readFoundClass(FoundClass& found);

#endif
