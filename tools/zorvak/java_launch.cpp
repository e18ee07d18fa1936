/*
 * Finds programs, prepares the output place, writes the agent's option text and runs a child
 * process to its end. The absolute path that prepareDirectory returns is fit for freeBase, which
 * looks for a free name in it, and both results fit the plan that agentOptions turns into text.
 * Most failures come back as an empty text; where there is a why parameter it then holds the
 * reason. runProgram changes this process's signal handling while the child runs, so it is meant
 * for a single-threaded caller.
 */
#include "java_launch.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

extern char** environ;

std::string toolDirectory() {
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is kept free for the one added below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string self = path;
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

std::string findExecutable(const std::string& word) {
    if (word.empty()) return "";
    if (word.find('/') != std::string::npos) return access(word.c_str(), X_OK) == 0 ? word : "";
    const char* path = getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = list.find(':', start);
        // An empty entry in PATH, as in "/bin::/usr/bin", stands for the current directory and is
        // searched as ".".
        std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + word;
        struct stat st;
        // Directories usually pass the X_OK test as well, so the file type is checked first.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

std::string prepareDirectory(const std::string& directory, std::string* why) {
    if (directory.empty()) {
        *why = "no output directory given";
        return "";
    }
    // Makes each prefix in turn: "a/b/c" gives "a", "a/b" and "a/b/c". Starting at 1 keeps a
    // leading '/' from giving an empty part.
    for (size_t at = 1; at <= directory.size(); ++at) {
        if (at != directory.size() && directory[at] != '/') continue;
        std::string part = directory.substr(0, at);
        // EEXIST is also what mkdir reports for a plain file of that name; the S_ISDIR test
        // further down catches that for the last part.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = "cannot make " + part + ": " + strerror(errno);
            return "";
        }
    }
    char resolved[PATH_MAX];
    if (realpath(directory.c_str(), resolved) == nullptr) {
        *why = "cannot find " + directory + ": " + strerror(errno);
        return "";
    }
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = directory + " is not a directory";
        return "";
    }
    // Writable for real: a file is made and removed (access() is not enough for every file system).
    std::string probe = std::string(resolved) + "/.zorvak-write-check-XXXXXX";
    // mkstemp replaces the X's inside probe itself, so the unlink below removes the file that was
    // really made.
    int fd = mkstemp(&probe[0]);
    if (fd < 0) {
        *why = "cannot write in " + std::string(resolved) + ": " + strerror(errno);
        return "";
    }
    close(fd);
    unlink(probe.c_str());
    return resolved;
}

// A name counts as taken when any one of the three extensions exists, so the snapshots of one run
// share a base: with run.zvc present, the answer is "run_1" even if run.zvp is absent.
std::string freeBase(const std::string& directory) {
    for (int n = 0;; ++n) {
        std::string base = n == 0 ? "run" : "run_" + std::to_string(n);
        bool taken = false;
        for (const char* ext : {".zvp", ".zvc", ".zvt"}) {
            if (access((directory + "/" + base + ext).c_str(), F_OK) == 0) taken = true;
        }
        if (!taken) return base;
    }
}

std::string agentOptions(const LaunchPlan& plan, std::string* why) {
    // Lower case is used only for the search, so "-ZV_" in a path is refused too; the option text
    // carries the directory as it was given.
    std::string lowered = plan.outDirectory;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (plan.outDirectory.find(',') != std::string::npos || lowered.find("-zv_") != std::string::npos) {
        *why = "the output directory " + plan.outDirectory +
               " holds a comma or \"-zv_\", which the agent's options cannot carry";
        return "";
    }
    std::vector<std::string> clients;
    if (plan.profile) clients.push_back("profiler");
    if (plan.coverage) clients.push_back("coverage");
    if (plan.threads) clients.push_back("threads");
    if (clients.empty()) {
        *why = "no client chosen";
        return "";
    }
    // The agent loads one library, named by its function; that one loads the others (-zv_with).
    const std::string& first = clients.front();
    // The profiler is called "performance" as a function but "profiler" in the client list. It is
    // pushed first, so it never appears among the -zv_with names.
    std::string function = first == "profiler" ? "performance" : first;
    std::string text = "-zv_function=" + function + ",-zv_snapshot_dir=" + plan.outDirectory +
                       ",-zv_output_file=" + plan.base;
    if (clients.size() > 1) {
        text += ",-zv_with=";
        // With all three clients chosen, the profiler is the function and this writes
        // "coverage,threads,".
        for (size_t i = 1; i < clients.size(); ++i) text += clients[i] + ",";
    }
    if (plan.coverage) text += ",-zv_coverage_probes=" + plan.probes;
    if (plan.profile) text += ",-zv_profile_methods=" + plan.methods;
    return text;
}

// Starts argv as a child with a changed environment, waits for it and turns its end into one
// number. The env strings and argv must stay unchanged until execve, since args and envp only
// point into them.
int runProgram(const std::vector<std::string>& argv, const std::string& clientsDirectory, std::string* why) {
    std::vector<std::string> env;
    const char* libraries = getenv("LD_LIBRARY_PATH");
    // The colon is added only when there is an old value, because an empty entry would make the
    // loader search the current directory.
    env.push_back("LD_LIBRARY_PATH=" + clientsDirectory +
                  (libraries != nullptr && *libraries != '\0' ? ":" + std::string(libraries) : ""));
    for (char** e = environ; *e != nullptr; ++e) {
        if (strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.push_back(*e);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Sends out what is still buffered, so that it comes ahead of the program's output.
    fflush(stdout);
    fflush(stderr);
    // While the program runs, an interrupt is for it (it gets it too, in the same process group): this
    // process stays to print the summaries of what was written.
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    // A failed exec is told through a pipe that a successful one closes, so that a program's own
    // status 127 is not taken for it.
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) {
        *why = std::string("cannot start ") + argv[0] + ": " + strerror(errno);
        return 127;
    }
    pid_t child = fork();
    if (child == 0) {
        // Ignored signals stay ignored across execve, so without this the program could not be
        // interrupted from the keyboard.
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        close(told[0]);
        execve(args[0], args.data(), envp.data());
        int error = errno;
        if (write(told[1], &error, sizeof error) < 0) _exit(127);
        _exit(127);
    }
    // The read below ends only when every write end is closed, so the parent must give up its own
    // copy first.
    close(told[1]);
    int status = 0;
    int result = 127;
    if (child < 0) {
        *why = std::string("cannot start ") + argv[0] + ": " + strerror(errno);
    } else {
        int error = 0;
        ssize_t n;
        // Zero bytes mean that the exec succeeded and closed the pipe; a whole int is the errno of
        // a failed one.
        while ((n = read(told[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        // The child is waited for even after a failed exec, so that no zombie is left.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (n == static_cast<ssize_t>(sizeof error)) {
            *why = std::string("cannot run ") + argv[0] + ": " + strerror(error);
        } else {
            if (WIFEXITED(status)) result = WEXITSTATUS(status);
            // A program killed by SIGKILL, signal 9, gives 137, as in a shell.
            if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
        }
    }
    close(told[0]);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}
