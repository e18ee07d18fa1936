// Test fixture: runs ProviderScenarios in a real JVM under the test agent and reads back its log.
// Lines are a kind and words, key=value words also read as fields.
#ifndef ZV_TEST_JVM_RUN_H
#define ZV_TEST_JVM_RUN_H

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "agent_jvm_run.h"

struct LogLine {
    std::string kind;
    std::map<std::string, std::string> fields;
    std::vector<std::string> words;  // every word after the kind, in order
    std::string at(const std::string& key) const {
        auto found = fields.find(key);
        return found == fields.end() ? "" : found->second;
    }
};

struct JvmRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<LogLine> log;

    std::vector<LogLine> all(const std::string& kind) const {
        std::vector<LogLine> lines;
        for (const LogLine& line : log) {
            if (line.kind == kind) lines.push_back(line);
        }
        return lines;
    }
    // Index of the first line of the kind whose field has the value; -1 when none.
    int find(const std::string& kind, const std::string& key = "", const std::string& value = "") const {
        return findAfter(-1, kind, key, value);
    }
    // As find, among the lines after index `after`.
    int findAfter(int after, const std::string& kind, const std::string& key = "",
                  const std::string& value = "") const {
        for (size_t i = static_cast<size_t>(after + 1); i < log.size(); ++i) {
            if (log[i].kind == kind && (key.empty() || log[i].at(key) == value)) return static_cast<int>(i);
        }
        return -1;
    }
    int count(const std::string& kind, const std::string& key = "", const std::string& value = "") const {
        int n = 0;
        for (const LogLine& line : log) n += line.kind == kind && (key.empty() || line.at(key) == value);
        return n;
    }
};

inline std::vector<LogLine> ParseLog(const std::string& text) {
    std::vector<LogLine> lines;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        std::istringstream words(raw);
        LogLine line;
        words >> line.kind;
        std::string word;
        while (words >> word) {
            line.words.push_back(word);
            size_t equals = word.find('=');
            if (equals != std::string::npos) line.fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
        lines.push_back(line);
    }
    return lines;
}

// agent_options: the test agent's options besides log=; scenarios: ProviderScenarios arguments.
inline JvmRun RunJvm(const std::string& agent_options, const std::vector<std::string>& scenarios,
                     const std::vector<std::string>& jvm_flags = {},
                     const std::string& agent = ZV_TEST_AGENT) {
    JavaOutput output = runJavaInTempDirectory("jvmti", "events.log", [&](const std::string& dir) {
        zv_test::JavaCommand java;
        java.jvmFlags = {"-Xshare:auto"};
        java.jvmFlags.insert(java.jvmFlags.end(), jvm_flags.begin(), jvm_flags.end());
        java.agent = agent;
        java.agentOptions = "log=" + dir + "/events.log," + agent_options;
        java.classPath = ZV_TEST_CLASSES;
        java.arguments = {"ProviderScenarios"};
        java.arguments.insert(java.arguments.end(), scenarios.begin(), scenarios.end());
        return java;
    });
    JvmRun run;
    run.status = output.status;
    run.out = output.out;
    run.err = output.err;
    run.log = ParseLog(output.log);
    return run;
}

// The line of the Java test source holding the marker.
inline int SourceLine(const std::string& file, const std::string& marker) {
    return markerLine(std::string(ZV_TEST_JAVA_SOURCES) + "/" + file, marker);
}

#endif
