// zorvak: look inside the snapshot files of the suite.
#include <cstdio>
#include <cstring>

#include "zorvak_command.h"

namespace {

// The order here is the order of the usage text. The last value is set for the viewer alone, which
// may start with no arguments.
const ZorvakCommand kCommands[] = {
    {"info", "FILE", "the header and the section table, with each one's byte order", runInfoCommand},
    {"records", "FILE", "the record streams, one line per record", runRecordsCommand},
    {"report", "FILE -o OUT [--src DIR]",
     "HTML: a flame graph of a profile, a heap's dominator tree, or coverage pages with their sources",
     runReportCommand},
    {"run", "[--profile] [--coverage] [--threads] [--out DIR] ... -- java ARGS...",
     "run a Java program under the agent and its clients, then summarise what they recorded (--help)",
     runRunCommand},
    {"tree", "FILE.zvp [--thread NAME] [--depth N]", "the call tree of a profile", runTreeCommand},
    {"coverage", "FILE.zvc [--src DIR]", "line and method coverage per class, and sources with their hits",
     runCoverageCommand},
    {"merge", "OUT IN...", "coverage snapshots merged into a new one, their counts added up",
     runMergeCommand},
    {"viewer", "[--port N] [--out DIR] [--timeout SECONDS]",
     "wait for a program on the wire, show what it reports, take commands and store its snapshots",
     runViewerCommand, true},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: zorvak COMMAND ARGS...\n");
    for (const ZorvakCommand& c : kCommands) {
        std::fprintf(out, "  zorvak %s %s\n      %s\n", c.name, c.usage, c.summary);
    }
}

}  // namespace

// Asked-for help goes to stdout with status 0; a missing or unknown command prints the usage to
// stderr with status 2. Otherwise the command's own result is the exit status.
int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const ZorvakCommand& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // "zorvak info" alone stops here with just that command's usage line, while "zorvak
        // viewer" goes on.
        if (argc < 3 && !c.runsWithoutArguments) {
            std::fprintf(stderr, "usage: zorvak %s %s\n", c.name, c.usage);
            return 2;
        }
        // Commands see only their own arguments: for "zorvak merge out a b" the count is 3 and
        // argv[0] is "out", not a program name.
        return c.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "zorvak: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
