// Shared by the agent's real-JVM tests: runs one JVM through the tree's test support in a temporary
// directory of its own, where the run writes its log, and reads that log back, also as '|'-separated
// fields per line. Each call is self-contained; nothing is shared between runs.
#ifndef ZV_TEST_AGENT_JVM_RUN_H
#define ZV_TEST_AGENT_JVM_RUN_H

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "zv_test/java_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

using Fields = std::vector<std::string>;
using zv_test::markerLine;

struct JavaOutput {
    int status = -1;  // -1 when the run could not start or did not exit normally
    std::string out, err, log;
};

// `command` is given the run's directory, where the log named `logName` is to be written.
inline JavaOutput runJavaInTempDirectory(
    const std::string& tag, const std::string& logName,
    const std::function<zv_test::JavaCommand(const std::string&)>& command) {
    JavaOutput run;
    zv_test::TempDirectory dir(tag);
    if (dir.path().empty()) return run;
    zv_test::ProcessResult result = zv_test::runJava(command(dir.path()));
    run.status = result.exited ? result.status : -1;
    run.out = result.out;
    run.err = result.timedOut ? result.describe() : result.err;
    run.log = zv_test::readText(dir / logName);
    return run;
}

// A run whose log has '|'-separated fields per line.
struct FieldLogRun {
    int status = -1;
    std::string out, err;
    std::vector<Fields> log;

    FieldLogRun() = default;
    explicit FieldLogRun(const JavaOutput& output) : status(output.status), out(output.out), err(output.err) {
        for (const std::string& line : zv_test::lines(output.log)) log.push_back(zv_test::splitFields(line));
    }

    static bool startsWith(const Fields& row, const Fields& prefix) {
        return row.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), row.begin());
    }
    // Indexes of the rows that start with the given fields.
    std::vector<size_t> where(const Fields& prefix) const {
        std::vector<size_t> at;
        for (size_t i = 0; i < log.size(); ++i) {
            if (startsWith(log[i], prefix)) at.push_back(i);
        }
        return at;
    }
    size_t count(const Fields& prefix) const { return where(prefix).size(); }
    long first(const Fields& prefix) const {
        auto at = where(prefix);
        return at.empty() ? -1 : static_cast<long>(at.front());
    }
    // Rows that start with the given fields.
    std::vector<Fields> rows(const Fields& prefix) const {
        std::vector<Fields> found;
        for (size_t i : where(prefix)) found.push_back(log[i]);
        return found;
    }
    // The one row that starts with the given fields; empty when there is none or more than one.
    Fields only(const Fields& prefix) const {
        std::vector<Fields> found = rows(prefix);
        return found.size() == 1 ? found.front() : Fields{};
    }
};

#endif
