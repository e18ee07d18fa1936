// What zorvak run needs around the program it runs: the agent and the reference clients beside the
// zorvak program itself (bin/zorvak, lib/libzorvakagent.so, clients/), the java launcher looked up on
// the PATH, an output directory made and checked for writing, a base name that no file of this run's
// kinds has there, the agent's option text, and the program run with its status passed through.
// Single-threaded, like the tool.
#ifndef ZORVAK_JAVA_LAUNCH_H
#define ZORVAK_JAVA_LAUNCH_H

#include <string>
#include <vector>

struct LaunchPlan {
    bool profile = false, coverage = false, threads = false;
    std::string outDirectory;  // absolute
    std::string base;          // the snapshots' name without extension
    std::string probes = "array", methods = "bytecode";
    std::vector<std::string> command;  // java and its arguments, as given
};

// The directory of the running zorvak program.
std::string toolDirectory();

// The executable that a command word names: itself when it holds a '/', else the first match on PATH;
// empty when there is none.
std::string findExecutable(const std::string& word);

// Makes the directory (and its parents) and checks that files can be made in it; its absolute path, or
// an empty text with why set.
std::string prepareDirectory(const std::string& directory, std::string* why);

// The first of run, run_1, run_2, ... for which no file dir/name.zvp, .zvc or .zvt exists.
std::string freeBase(const std::string& directory);

// The agent's option text for a plan; empty with why set when the directory cannot be carried by it
// (the agent splits option texts before each "-zv_" and values at commas).
std::string agentOptions(const LaunchPlan& plan, std::string* why);

// Runs the program: argv with the agent inserted after the launcher, the clients' directory first on
// LD_LIBRARY_PATH. Returns the program's exit status, 128 + the signal that ended it, or 127 (with why
// set) when it could not be started.
int runProgram(const std::vector<std::string>& argv, const std::string& clientsDirectory, std::string* why);

#endif
