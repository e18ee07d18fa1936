/*
 * Starts programs by fork and exec, and adds to the process environment. Both ways of starting
 * join program and arguments with commandLine. startProgram then splits the line itself and
 * executes the first word directly, without a PATH search, while runAndWait gives the whole line
 * to the shell, so quotes, pipes and variables have a meaning only there.
 */
#include "process_services.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zvnative {
namespace {

std::string commandLine(const char* program, const char* arguments) {
    std::string line = program != nullptr ? program : "";
    line += ' ';
    if (arguments != nullptr) line += arguments;
    return line;
}

// Runs of spaces and spaces at the ends give no empty words: " ls  -l " becomes "ls" and "-l".
// Quotes are ordinary characters, so a path with a space in it is split.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < line.size()) {
        size_t space = line.find(' ', start);
        if (space == std::string::npos) space = line.size();
        if (space > start) words.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so only EINTR tries again.
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

bool addToEnvironment(const char* assignment) {
    if (assignment == nullptr || strchr(assignment, '=') == nullptr) return false;
    char* kept = strdup(assignment);  // putenv keeps the text itself
    return kept != nullptr && putenv(kept) == 0;
}

int startProgram(const char* program, const char* arguments, const char* directory) {
    std::vector<std::string> words = wordsOf(commandLine(program, arguments));
    if (words.empty()) return 0;
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must stay unchanged until execv has
    // used them.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // Everything is built before fork; the children only call async-signal-safe functions. The middle
    // child ends at once, so the program belongs to init and no zombie is left for the viewer.
    pid_t middle = fork();
    if (middle < 0) return 0;
    if (middle == 0) {
        pid_t launched = fork();
        if (launched == 0) {
            if (directory != nullptr && chdir(directory) != 0) _exit(255);
            execv(argv[0], argv.data());
            _exit(255);
        }
        _exit(0);
    }
    waitFor(middle);
    return 0;
}

int runAndWait(const char* program, const char* arguments, const char* directory) {
    std::string line = commandLine(program, arguments);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (directory != nullptr && chdir(directory) != 0) _exit(127);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return waitFor(child);
}

}  // namespace zvnative
