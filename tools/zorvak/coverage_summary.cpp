/*
 * Turns recorded line hits and method invocations into text: a table with a row per class and a
 * total, and a source listing with the hits in front of each line. For the table, each class is
 * summed into Figures, which are added to the total and formatted by the same row function. For
 * the listing, sourcePathOf gives the relative path to open, and annotateSource merges the hits of
 * the classes passed with that text.
 */
#include "coverage_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "java_display_name.h"

namespace {

struct Figures {
    size_t lines = 0, linesRun = 0, methods = 0, methodsRun = 0;
    void add(const Figures& o) {
        lines += o.lines;
        linesRun += o.linesRun;
        methods += o.methods;
        methodsRun += o.methodsRun;
    }
};

// Lines are counted per method, so a line number listed in two methods of the class counts twice
// here, whereas annotateSource merges it into one.
Figures figuresOf(const zvcoverage::CoverageClass& cls) {
    Figures f;
    for (const zvcoverage::CoverageMethod& m : cls.methods) {
        ++f.methods;
        if (m.invocations > 0) ++f.methodsRun;
        for (const auto& [line, hits] : m.lineHits) {
            ++f.lines;
            if (hits > 0) ++f.linesRun;
        }
    }
    return f;
}

// Both forms are six characters wide to keep the columns aligned: 1 of 3 gives " 33.3%", and a
// zero whole gives the dash instead of a division by zero.
std::string percent(size_t part, size_t whole) {
    char out[16];
    if (whole == 0) return "   -  ";
    std::snprintf(out, sizeof out, "%5.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return out;
}

// The name is appended outside the fixed buffer, so a long one is not cut off.
std::string row(const Figures& f, const std::string& name) {
    char out[96];
    std::snprintf(out, sizeof out, "    %s %5zu/%-5zu  %s %4zu/%-4zu  ", percent(f.linesRun, f.lines).c_str(),
                  f.linesRun, f.lines, percent(f.methodsRun, f.methods).c_str(), f.methodsRun, f.methods);
    return out + name + "\n";
}

}  // namespace

std::string summarizeCoverage(const zvcoverage::CoverageFile& coverage) {
    std::vector<const zvcoverage::CoverageClass*> classes;
    for (const zvcoverage::CoverageClass& c : coverage.classes) classes.push_back(&c);
    // Sorting pointers leaves the const coverage untouched and makes the row order independent of
    // the order in the file.
    std::sort(classes.begin(), classes.end(),
              [](const zvcoverage::CoverageClass* a, const zvcoverage::CoverageClass* b) {
                  return a->name < b->name;
              });
    std::string out = "        lines               methods\n";
    Figures total;
    for (const zvcoverage::CoverageClass* c : classes) {
        Figures f = figuresOf(*c);
        total.add(f);
        out += row(f, zvjava::javaClassName(c->name));
    }
    out += row(total, "total (" + std::to_string(classes.size()) + " classes)");
    return out;
}

namespace {

// Names come from the snapshot file: only plain names are joined to the source folder, so no name can
// lead outside it.
bool plainPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty part comes from "a//b" or a trailing slash.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

std::string sourcePathOf(const zvcoverage::CoverageClass& cls) {
    if (!plainPath(cls.name)) return "";
    size_t slash = cls.name.rfind('/');
    std::string folder = slash == std::string::npos ? "" : cls.name.substr(0, slash + 1);
    if (!cls.sourceFile.empty() && plainPath(cls.sourceFile) && cls.sourceFile.find('/') == std::string::npos)
        return folder + cls.sourceFile;
    std::string simple = slash == std::string::npos ? cls.name : cls.name.substr(slash + 1);
    // Without a usable sourceFile, "a/b/C$D" is cut at the first '$' and gives "a/b/C.java".
    size_t nested = simple.find('$');
    if (nested != std::string::npos) simple.resize(nested);
    return folder + simple + ".java";
}

std::string annotateSource(const std::string& source,
                           const std::vector<const zvcoverage::CoverageClass*>& classes) {
    std::map<int32_t, int64_t> hits;
    for (const zvcoverage::CoverageClass* c : classes) {
        for (const zvcoverage::CoverageMethod& m : c->methods) {
            for (const auto& [line, count] : m.lineHits) hits[line] += count;
        }
    }
    std::istringstream in(source);
    std::string out, text;
    char prefix[48];
    for (int32_t line = 1; std::getline(in, text); ++line) {
        auto found = hits.find(line);
        // A dash means no entry for the line, "0!" a recorded line that never ran.
        if (found == hits.end())
            std::snprintf(prefix, sizeof prefix, "%5d %10s  ", line, "-");
        else
            std::snprintf(prefix, sizeof prefix, "%5d %10lld%s ", line, static_cast<long long>(found->second),
                          found->second == 0 ? "!" : " ");
        out += prefix + text + "\n";
    }
    return out;
}
