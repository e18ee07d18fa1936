// Reading a coverage snapshot (".zvc", as coverage_snapshot.h writes it, or as the viewer library's
// merge writes it) into plain data: classes with their source file, methods with their first line,
// span, invocations and per-line hits. The file is mapped read-only and privately; every record is
// walked with the container's bounded walk, so a damaged or cut file is refused with a reason and never
// read past its sections. Used by the zorvak tool and the tests. Not thread-safe: the container's file
// table is process-wide.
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
};

struct CoverageClass {
    std::string name;        // internal form
    std::string sourceFile;  // empty when unknown
    std::vector<CoverageMethod> methods;
};

struct CoverageFile {
    std::vector<CoverageClass> classes;  // in file order
};

// False with why set when the file cannot be opened, is no snapshot, has no coverage sections, or holds
// a record that is cut or names a method or class it never declared.
bool readCoverageFile(const std::string& path, CoverageFile* file, std::string* why);

}  // namespace zvcoverage

#endif
