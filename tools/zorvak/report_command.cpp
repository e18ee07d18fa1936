// zorvak report: a snapshot as HTML. A profile (.zvp) or a heap snapshot (.zvh) becomes one page, a
// coverage snapshot (.zvc) a folder of pages with the sources found under --src. The kind is told
// by the file's sections, not by its name. A file that cannot be read gives one line on standard
// error and status 1, and nothing is written.
#include <cstdio>
#include <cstring>
#include <string>

#include "coverage_report.h"
#include "coverage_snapshot.h"
#include "flame_graph_report.h"
#include "heap_report.h"
#include "heap_snapshot.h"
#include "heap_snapshot_format.h"
#include "open_snapshot.h"
#include "profile_snapshot.h"
#include "ut_snapshot_format.h"
#include "zorvak_command.h"

namespace {

const char kUsage[] =
    "usage: zorvak report FILE.zvp|FILE.zvh -o OUT.html\n       zorvak report FILE.zvc [--src DIR] -o "
    "OUTDIR\n";

// Picked by kindOf() from the sections a file holds; it decides which loader and which writer
// runs.
enum class Kind { kProfile, kCoverage, kHeap };

// The words of one call after parse(). sourcesGiven is kept apart from sources so that a --src
// with an empty value still counts as given when the kind of snapshot is checked.
struct Arguments {
    std::string input, output, sources;
    bool sourcesGiven = false;
};

// false (usage printed) for anything but one input, one output and at most one source folder.
bool parse(int argc, char** argv, Arguments* args) {
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        // Where the next word is to be stored. Only -o, --output and --src set it; the other
        // branches continue or return, so it is never null when the value is taken below.
        std::string* value = nullptr;
        if (word == "-o" || word == "--output") {
            value = &args->output;
        } else if (word == "--src") {
            value = &args->sources;
            args->sourcesGiven = true;
        } else if (word.compare(0, 6, "--src=") == 0) {
            // The joined form carries its value in the same word: 6 is the length of "--src=", so
            // "--src=app/src" gives "app/src". No further word is used up, hence the continue.
            args->sources = word.substr(6);
            args->sourcesGiven = true;
            continue;
        } else if (!word.empty() && word[0] == '-') {
            std::fprintf(stderr, "zorvak report: unknown option '%s'\n%s", word.c_str(), kUsage);
            return false;
        } else if (args->input.empty()) {
            args->input = word;
            continue;
        } else {
            std::fprintf(stderr, "zorvak report: one snapshot at a time ('%s' is a second)\n%s", word.c_str(),
                         kUsage);
            return false;
        }
        // An empty word counts as a missing value. A word that starts with a dash is still taken
        // as the value, so "-o --src" names an output called "--src".
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "zorvak report: %s needs a value\n%s", word.c_str(), kUsage);
            return false;
        }
        *value = argv[++i];
    }
    if (args->input.empty() || args->output.empty()) {
        std::fprintf(stderr, "zorvak report: %s\n%s",
                     args->input.empty() ? "no snapshot given" : "no output given (-o)", kUsage);
        return false;
    }
    return true;
}

// Opens the file just to ask which sections it has; the loader chosen later opens it again by
// path. The tests run in order and the first match wins, so a file with both a call tree and
// method data is a profile. On false, kind is left unset and error says why.
bool kindOf(const std::string& path, Kind* kind, std::string* error) {
    zvsnapshot::OpenSnapshot file;
    if (!file.open(path, error)) return false;
    if (file.has(UT_SECTION_CCT_NODE)) {
        *kind = Kind::kProfile;
    } else if (file.has(UT_SECTION_METHOD_DATA)) {
        *kind = Kind::kCoverage;
    } else if (file.has(zvheap::kObjectSection)) {
        *kind = Kind::kHeap;
    } else {
        *error = "not a profile, coverage or heap snapshot (no call tree, method data or object table)";
        return false;
    }
    return true;
}

// Returns the status as well as printing, so a caller can report and leave in one statement. what
// is the path at fault: the input when loading fails, the output when writing fails.
int fail(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "zorvak report: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

}  // namespace

int runReportCommand(int argc, char** argv) {
    Arguments args;
    // Wrong usage gives status 2; failures from here on give 1.
    if (!parse(argc, argv, &args)) return 2;
    Kind kind;
    std::string error;
    if (!kindOf(args.input, &kind, &error)) return fail(args.input, error);
    // This has to wait until the file has been opened, because the words alone do not tell the
    // kind. It comes before any loading, so a misplaced --src costs no work and writes no output.
    if (args.sourcesGiven && kind != Kind::kCoverage) {
        return fail(args.input, "--src applies to coverage snapshots only");
    }
    // Each case fills its model completely before its writer is called. A new kind needs a case
    // here and a section test in kindOf().
    switch (kind) {
        case Kind::kProfile: {
            zvreport::ProfileModel model;
            if (!zvreport::loadProfileSnapshot(args.input, &model, &error)) return fail(args.input, error);
            if (!zvreport::writeFlameGraphReport(model, args.output, &error)) return fail(args.output, error);
            break;
        }
        case Kind::kCoverage: {
            zvreport::CoverageModel model;
            if (!zvreport::loadCoverageSnapshot(args.input, zvreport::SourceFolder(args.sources), &model,
                                                &error)) {
                return fail(args.input, error);
            }
            if (!zvreport::writeCoverageReport(model, args.output, &error)) return fail(args.output, error);
            break;
        }
        case Kind::kHeap: {
            zvreport::HeapModel model;
            if (!zvreport::loadHeapSnapshot(args.input, &model, &error)) return fail(args.input, error);
            if (!zvreport::writeHeapReport(model, args.output, &error)) return fail(args.output, error);
            break;
        }
    }
    std::printf("zorvak report: wrote %s\n", args.output.c_str());
    return 0;
}
