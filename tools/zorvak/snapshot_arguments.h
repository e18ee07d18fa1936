// The arguments of a zorvak command over one snapshot file (zorvak tree, zorvak coverage): the file and
// options that take one value each, in any order; and the one line a command gives for a file its
// reader refuses. Plain functions; one thread (they print).
#ifndef ZORVAK_SNAPSHOT_ARGUMENTS_H
#define ZORVAK_SNAPSHOT_ARGUMENTS_H

#include <functional>
#include <string>
#include <vector>

struct SnapshotOption {
    const char* name;  // e.g. "--src"
    // Takes the option's value: null when it is taken, else why it is refused.
    std::function<const char*(const char* value)> take;
};

// False, after one line and the usage on standard error (the command's status is then 2), for anything
// but one file and the options with their values.
bool parseSnapshotArguments(const char* command, const char* usage, int argc, char** argv,
                            const std::vector<SnapshotOption>& options, std::string* path);

// "zorvak COMMAND: PATH: WHY" on standard error; 1, the command's status.
int snapshotRefused(const char* command, const std::string& path, const std::string& why);

#endif
