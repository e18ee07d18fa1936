// Running a Java program under the agent and the reference clients, as the JVM tests of the clients and
// of the zorvak program do, and the files such a run leaves in a folder. A test that includes it is
// built by zv_client_jvm_test, which defines ZV_AGENT and ZV_CLIENTS_DIR. Single-threaded test code.
#ifndef ZV_CLIENT_TEST_CLIENT_RUN_H
#define ZV_CLIENT_TEST_CLIENT_RUN_H

#include <dirent.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "zv_test/java_run.h"

namespace zv_client_test {

// java with the agent and its option text, where the agent finds the clients; then the class path and
// the main class with its arguments.
inline zv_test::JavaCommand underClients(const std::string& agentOptions, const std::string& classPath,
                                         std::vector<std::string> arguments) {
    zv_test::JavaCommand run;
    run.environment = {std::string("LD_LIBRARY_PATH=") + ZV_CLIENTS_DIR};
    run.agent = ZV_AGENT;
    run.agentOptions = agentOptions;
    run.classPath = classPath;
    run.arguments = std::move(arguments);
    return run;
}

// The names in a folder, sorted; none when there is no such folder.
inline std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zv_client_test

#endif
