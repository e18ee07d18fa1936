// Line coverage as the coverage report sees it, independent of any file format: packages, their
// classes and source files, each class's methods with their hit counts per source line, and the
// source text where it was found. Built by the snapshot loader or a test, then only read; plain
// data, safe to read from any thread once built.
#ifndef ZORVAK_REPORT_COVERAGE_MODEL_H
#define ZORVAK_REPORT_COVERAGE_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace zvreport {

struct CoverageLine {
    int32_t line = 0;   // line of the source file, from 1
    uint64_t hits = 0;  // 0: code that never ran
};

struct CoverageMethod {
    std::string name;       // within its class, e.g. charAt(int)
    int32_t firstLine = 0;  // 0 when unknown
    uint64_t calls = 0;
    std::vector<CoverageLine> lines;  // lines with code; a line given twice counts the sum of its hits
};

struct CoverageClass {
    std::string name;         // full display name, e.g. java.lang.String
    int32_t sourceFile = -1;  // index into the package's sourceFiles; -1 when the class names none
    std::vector<CoverageMethod> methods;
};

struct CoverageSourceFile {
    std::string name;               // file name as the classes give it, e.g. String.java
    bool found = false;             // false: not under the source folder; the counts are shown without text
    std::vector<std::string> text;  // the file's lines without their line ends, when found
};

struct CoveragePackage {
    std::string name;  // e.g. java.lang; empty for the default package
    std::vector<CoverageClass> classes;
    std::vector<CoverageSourceFile> sourceFiles;
};

struct CoverageModel {
    std::string title;       // e.g. the snapshot's file name
    std::string sourceRoot;  // where sources were looked for, named in the missing-source notes
    std::vector<CoveragePackage> packages;
};

}  // namespace zvreport

#endif
