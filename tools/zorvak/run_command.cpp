// zorvak run [options] -- java ARGS...: runs a Java program under the agent with the chosen reference
// clients, all of them at once by default, and at its end says where each snapshot went and prints a
// short summary of each: the profile's hottest paths and methods, the coverage per class, the most
// contended monitors. The program's exit status is passed through.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "coverage_file.h"
#include "coverage_summary.h"
#include "java_launch.h"
#include "profile_file.h"
#include "profile_summary.h"
#include "thread_report.h"
#include "threads_summary.h"
#include "zorvak_command.h"

namespace {

const char kUsage[] =
    "usage: zorvak run [--profile] [--coverage] [--threads] [--out DIR] [--probes array|native]\n"
    "                  [--methods bytecode|vm] [--include PATTERN]... [--all] -- java ARGS...\n"
    "  --profile, --coverage, --threads  the clients to run (all three when none is named)\n"
    "  --out DIR          where the snapshots go (default zorvak-out); nothing is written elsewhere\n"
    "  --probes array     coverage counts with bytecode on per-thread arrays (the default)\n"
    "  --probes native    coverage counts through the agent's line natives\n"
    "  --methods bytecode the profile's method events from rewritten classes (the default)\n"
    "  --methods vm       the profile's method events from the VM, JDK methods included\n"
    "  --include PATTERN  show frames of classes matching PATTERN (java.util.*) in the profile summary\n"
    "  --all              show every frame: fold no JDK frames into their callers\n";

// Filled in two stages: parse() sets the clients, probes, methods and command of the plan, then
// runRunCommand() adds outDirectory and base, which printSummaries() needs to find the files.
struct RunOptions {
    LaunchPlan plan;
    std::string out = "zorvak-out";
    ProfileSummaryOptions summary;
};

// Appends to text rather than replacing it, so the caller passes an empty string. On a read error
// text may hold the part read so far.
bool readWholeFile(const std::string& path, std::string* text, std::string* why) {
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        *why = "cannot read it";
        return false;
    }
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) text->append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, so only ferror tells them
    // apart, and it has to be asked before the stream is closed.
    bool ok = ferror(in) == 0;
    fclose(in);
    if (!ok) *why = "cannot read it";
    return ok;
}

// Returns 2 so that parse() can hand the result straight on as the exit status.
int usageError(const std::string& text) {
    fprintf(stderr, "zorvak run: %s\n", text.c_str());
    fprintf(stderr, "%s", kUsage);
    return 2;
}

// Fills options from the arguments before "--"; 0, or the exit status of a usage error.
int parse(int argc, char** argv, RunOptions* options, int* commandStart) {
    *commandStart = -1;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop does not read
        // it as an option. "--" is refused as a value: in "--out -- java Main" the separator would
        // otherwise be swallowed and the program lost.
        auto value = [&](std::string* into) {
            if (i + 1 >= argc || strcmp(argv[i + 1], "--") == 0) return false;
            *into = argv[++i];
            return true;
        };
        // Only the first "--" separates; a later one belongs to the program's own arguments.
        if (a == "--") {
            *commandStart = i + 1;
            break;
        }
        if (a == "--profile") {
            options->plan.profile = true;
        } else if (a == "--coverage") {
            options->plan.coverage = true;
        } else if (a == "--threads") {
            options->plan.threads = true;
        } else if (a == "--all") {
            options->summary.all = true;
        } else if (a == "--out") {
            if (!value(&options->out)) return usageError("--out needs a directory");
        } else if (a == "--include") {
            std::string pattern;
            if (!value(&pattern)) return usageError("--include needs a pattern");
            // --include may be repeated, and the patterns add up. The other options that take a
            // value keep the last one given.
            options->summary.include.push_back(pattern);
        } else if (a == "--probes") {
            // The word is stored before it is checked; that does no harm, as a bad value ends the
            // command.
            if (!value(&options->plan.probes) ||
                (options->plan.probes != "array" && options->plan.probes != "native"))
                return usageError("--probes takes array or native");
        } else if (a == "--methods") {
            if (!value(&options->plan.methods) ||
                (options->plan.methods != "bytecode" && options->plan.methods != "vm"))
                return usageError("--methods takes bytecode or vm");
        } else {
            return usageError("unknown option " + a);
        }
    }
    // -1 means there was no "--", and a start equal to argc means it was the last word. For
    // "--profile -- java Main" argc is 4 and the start is 2. Passing this check guarantees at
    // least one word in plan.command, which runRunCommand() relies on when it reads command[0] and
    // begin() + 1.
    if (*commandStart < 0 || *commandStart >= argc) return usageError("no program given after --");
    // The default applies only when no client was named, so "--threads" alone leaves the other two
    // off. It has to be settled before the next check: "--probes native" with no client named then
    // has both profile and coverage on, and is refused.
    if (!options->plan.profile && !options->plan.coverage && !options->plan.threads)
        options->plan.profile = options->plan.coverage = options->plan.threads = true;
    if (options->plan.profile && options->plan.coverage && options->plan.probes == "native")
        return usageError(
            "--probes native needs the method events, which the profiler takes: leave out "
            "--profile or use --probes array");
    for (int i = *commandStart; i < argc; ++i) options->plan.command.push_back(argv[i]);
    return 0;
}

// Joins the names for the progress line: "threads", "profile and threads", or "profile, coverage
// and threads". The first name is tested before the last, so a single name gets no " and ".
std::string clientNames(const LaunchPlan& plan) {
    std::vector<std::string> names;
    if (plan.profile) names.push_back("profile");
    if (plan.coverage) names.push_back("coverage");
    if (plan.threads) names.push_back("threads");
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Each client is handled on its own: a file that is missing or cannot be read gives one line, and
// the others are still summarized. Nothing here changes the exit status.
void printSummaries(const RunOptions& options) {
    const LaunchPlan& plan = options.plan;
    // The clients' files share this path and differ in their extension, so with directory /tmp/out
    // and base run the profile is /tmp/out/run.zvp.
    std::string stem = plan.outDirectory + "/" + plan.base;
    printf("\n");
    if (plan.profile) {
        zvprofile::ProfileFile profile;
        std::string why;
        // Existence is tested first so that a client that wrote no file is reported as such and
        // not as a read error.
        if (access((stem + ".zvp").c_str(), F_OK) != 0)
            printf("profile: none was written\n");
        else if (!zvprofile::readProfileFile(stem + ".zvp", &profile, &why))
            printf("profile: %s.zvp: %s\n", stem.c_str(), why.c_str());
        else
            printf("profile: %s.zvp\n%s", stem.c_str(), summarizeProfile(profile, options.summary).c_str());
    }
    if (plan.coverage) {
        zvcoverage::CoverageFile coverage;
        std::string why;
        if (access((stem + ".zvc").c_str(), F_OK) != 0)
            printf("coverage: none was written\n");
        else if (!zvcoverage::readCoverageFile(stem + ".zvc", &coverage, &why))
            printf("coverage: %s.zvc: %s\n", stem.c_str(), why.c_str());
        else
            printf("coverage: %s.zvc\n%s", stem.c_str(), summarizeCoverage(coverage).c_str());
    }
    if (plan.threads) {
        zvthreads::ThreadReport report;
        std::string text, why;
        if (access((stem + ".zvt").c_str(), F_OK) != 0)
            printf("threads: none was written\n");
        else if (!readWholeFile(stem + ".zvt", &text, &why) ||
                 !zvthreads::parseThreadReport(text, &report, &why))
            printf("threads: %s.zvt: %s\n", stem.c_str(), why.c_str());
        else
            printf("threads: %s.zvt\n%s", stem.c_str(), summarizeThreads(report).c_str());
    }
    // Standard output may be buffered while standard error is not. Flushing here puts the
    // summaries ahead of the exit status line that the caller may print next.
    fflush(stdout);
}

}  // namespace

// Checks everything it can before the program starts, runs it, then summarizes. Status 2 is a
// usage error, 1 a failed preparation and 127 a program that was not found or not run; otherwise
// the program's own status is returned, which may equal one of these.
int runRunCommand(int argc, char** argv) {
    // Help is recognised only as the sole argument. Beside other options --help is an unknown
    // option, and after "--" it goes to the program.
    if (argc == 1 && (strcmp(argv[0], "--help") == 0 || strcmp(argv[0], "-h") == 0)) {
        printf("%s", kUsage);
        return 0;
    }
    RunOptions options;
    int commandStart = 0;
    if (int status = parse(argc, argv, &options, &commandStart)) return status;
    LaunchPlan& plan = options.plan;

    // Looked up before the output directory is prepared. 127 is the status shells use for a
    // command that is not found.
    std::string java = findExecutable(plan.command[0]);
    if (java.empty()) {
        fprintf(stderr, "zorvak run: %s: not found\n", plan.command[0].c_str());
        return 127;
    }
    // Shared by the steps below and tested for being empty after runProgram(), so a step that
    // succeeds must leave it empty.
    std::string why;
    plan.outDirectory = prepareDirectory(options.out, &why);
    if (plan.outDirectory.empty()) {
        fprintf(stderr, "zorvak run: %s\n", why.c_str());
        return 1;
    }
    // The agent and the clients are located relative to the tool: with home /opt/zorvak/bin the
    // agent is /opt/zorvak/bin/../lib/libzorvakagent.so. Both are checked here so that the message
    // can name the paths, before the program is started.
    std::string home = toolDirectory();
    std::string agent = home + "/../lib/libzorvakagent.so";
    std::string clients = home + "/../clients";
    if (access(agent.c_str(), R_OK) != 0 || access(clients.c_str(), R_OK) != 0) {
        fprintf(stderr, "zorvak run: the agent or the clients are not built beside zorvak (%s, %s)\n",
                agent.c_str(), clients.c_str());
        return 1;
    }
    // freeBase() needs the prepared directory, and agentOptions() is given the plan with both set,
    // so this order matters. printSummaries() later builds its paths from the same two fields.
    plan.base = freeBase(plan.outDirectory);
    std::string text = agentOptions(plan, &why);
    if (text.empty()) {
        fprintf(stderr, "zorvak run: %s\n", why.c_str());
        return 1;
    }

    // The JVM reads -agentpath:LIBRARY=OPTIONS only ahead of the main class or -jar, so it goes
    // directly after the launcher. "java -cp app Main" becomes the found path of java, the agent
    // option, then "-cp app Main".
    std::vector<std::string> command = {java, "-agentpath:" + agent + "=" + text};
    command.insert(command.end(), plan.command.begin() + 1, plan.command.end());
    // Goes to standard error, which keeps this line out of the program's standard output.
    fprintf(stderr, "zorvak: recording %s of %s into %s\n", clientNames(plan).c_str(),
            plan.command[0].c_str(), plan.outDirectory.c_str());
    int status = runProgram(command, clients, &why);
    // A message in why means the run itself failed, so status is not the program's and there is
    // nothing to summarize.
    if (!why.empty()) {
        fprintf(stderr, "zorvak run: %s\n", why.c_str());
        return 127;
    }
    // Done whatever the status is, since a program that ends with an error may still have left
    // snapshots.
    printSummaries(options);
    if (status != 0) fprintf(stderr, "zorvak run: the program exited with status %d\n", status);
    return status;
}
