// zorvak coverage FILE.zvc [--src DIR]: line and method coverage per class with a total; with a source
// folder, each class's source after it with the hits of every line.
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "coverage_file.h"
#include "coverage_summary.h"
#include "snapshot_arguments.h"
#include "zorvak_command.h"

namespace {

const char kUsage[] = "usage: zorvak coverage FILE.zvc [--src DIR]\n";

bool readSource(const std::string& path, std::string* text) {
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) text->append(buffer, n);
    bool ok = ferror(in) == 0;
    fclose(in);
    return ok;
}

}  // namespace

int runCoverageCommand(int argc, char** argv) {
    std::string path, sources;
    auto takeSources = [&](const char* value) -> const char* {
        sources = value;
        return nullptr;
    };
    if (!parseSnapshotArguments("coverage", kUsage, argc, argv, {{"--src", takeSources}}, &path)) return 2;
    zvcoverage::CoverageFile coverage;
    std::string why;
    if (!zvcoverage::readCoverageFile(path, &coverage, &why)) return snapshotRefused("coverage", path, why);
    printf("%s", summarizeCoverage(coverage).c_str());
    if (sources.empty()) return 0;

    // Classes by the source file they come from: nested and other classes of one file show together.
    std::map<std::string, std::vector<const zvcoverage::CoverageClass*>> bySource;
    for (const zvcoverage::CoverageClass& c : coverage.classes) bySource[sourcePathOf(c)].push_back(&c);
    for (const auto& [relative, classes] : bySource) {
        if (relative.empty()) {
            printf("\n== %zu classes with names that are no source path: not looked for\n", classes.size());
            continue;
        }
        std::string text;
        std::string full = sources + "/" + relative;
        if (!readSource(full, &text)) {
            printf("\n== %s: not found under %s\n", relative.c_str(), sources.c_str());
            continue;
        }
        printf("\n== %s\n%s", relative.c_str(), annotateSource(text, classes).c_str());
    }
    return 0;
}
