/*
 * Sorts a command's words into option values and one file path, and words the refusals.
 * parseSnapshotArguments() looks up each word by its exact name and hands the following word to
 * that option's take, so values reach the command through its callbacks and only the path comes
 * back directly. Options met before a fault have already been taken when it returns false.
 */
#include "snapshot_arguments.h"

#include <stdio.h>

namespace {

const SnapshotOption* optionNamed(const std::vector<SnapshotOption>& options, const std::string& word) {
    for (const SnapshotOption& option : options) {
        if (word == option.name) return &option;
    }
    return nullptr;
}

}  // namespace

bool parseSnapshotArguments(const char* command, const char* usage, int argc, char** argv,
                            const std::vector<SnapshotOption>& options, std::string* path) {
    path->clear();
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        const SnapshotOption* option = optionNamed(options, word);
        // A known option that is the last word has no value, so it falls through to the next
        // branch and is reported as unexpected.
        if (option != nullptr && i + 1 < argc) {
            if (const char* refused = option->take(argv[++i])) {
                fprintf(stderr, "zorvak %s: %s\n%s", command, refused, usage);
                return false;
            }
        } else if (word.compare(0, 1, "-") == 0 || !path->empty()) {
            fprintf(stderr, "zorvak %s: unexpected argument %s\n%s", command, word.c_str(), usage);
            return false;
        } else {
            *path = word;
        }
    }
    if (path->empty()) {
        fprintf(stderr, "%s", usage);
        return false;
    }
    return true;
}

int snapshotRefused(const char* command, const std::string& path, const std::string& why) {
    fprintf(stderr, "zorvak %s: %s: %s\n", command, path.c_str(), why.c_str());
    return 1;
}
