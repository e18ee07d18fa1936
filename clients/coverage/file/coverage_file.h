// Reading a coverage snapshot (".zvc", as coverage_snapshot_writer.h writes it, or as the viewer
// library's merge writes it) into plain data: classes with their source file, methods with their first
// line, span, invocations and per-line hits. The one reader of the format: the zorvak program's
// commands, summaries and HTML report and the tests all read through it. The file is mapped read-only
// and privately and every record is walked with the bounded walk, so a damaged or cut file is refused
// with one line and never read past its sections. Not thread-safe: the container's file table is
// process-wide.
#ifndef ZVCOVERAGE_COVERAGE_FILE_H
#define ZVCOVERAGE_COVERAGE_FILE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace zvcoverage {

struct CoverageMethod {
    std::string name, descriptor;
    int32_t firstLine = 0, lineCount = 0;  // 0: no line data
    int64_t invocations = 0;
    std::map<int32_t, int64_t> lineHits;  // by source line (first line + index); lines with code only
    int32_t id = 0;                       // the symbol table's
};

struct CoverageClass {
    std::string name;                     // internal form
    std::string sourceFile;               // empty when unknown
    std::vector<CoverageMethod> methods;  // in file order
    uint32_t id = 0;                      // the symbol table's
};

struct CoverageFile {
    std::vector<CoverageClass> classes;  // in file order
};

// False with why set (one line, without the path) when the file cannot be opened, is no snapshot,
// lacks a coverage section, or holds a record that is cut, misplaced, negative, outside its method or
// names a method or class it never declared. Counts given twice for one method or line add up.
bool readCoverageFile(const std::string& path, CoverageFile* file, std::string* why);

}  // namespace zvcoverage

#endif
