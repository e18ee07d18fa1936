/*
 * Runs the controller in a forked child while the parent plays the viewer, then joins the child's
 * exit, its log lines and the viewer's verdict in one result. runConnected puts the usual
 * negotiation in front of a body, and runCommand is the question-and-answer step for such bodies.
 * The log is filled only after the child has been waited for, so viewer-side code cannot look at
 * it yet.
 */
#include "scenario.h"

#include <algorithm>
#include <sstream>

#include "agent_stand_in.h"
#include "zv_test/child_process.h"
#include "zvcontroller.h"

long ScenarioResult::find(const std::string& line, size_t from) const {
    for (size_t i = from; i < log.size(); i++) {
        if (log[i] == line) return static_cast<long>(i);
    }
    return -1;
}

size_t ScenarioResult::count(const std::string& line) const {
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

std::string ScenarioResult::logText() const {
    std::string text;
    for (const std::string& line : log) text += line + "\n";
    return text;
}

ScenarioResult runScenario(const ScenarioSetup& setup, const std::function<bool(TestViewer&)>& viewerSide) {
    TestViewer viewer;  // listening before the fork: the child connects to it
    const std::string option = setup.socketOption.empty() ? viewer.socketOption() : setup.socketOption;
    ScenarioResult result;
    zv_test::ChildRun child;
    bool started = child.start([&] {
        stand_in::startAgent(option, setup.function);
        if (setup.beforeConnect) setup.beforeConnect();
        int32_t connected = CO_ConnectToViewer();
        stand_in::logLine("connect|" + std::to_string(connected));
        // Status 10 tells a failed connect from the 0 of runCommands.
        if (connected != 1) return 10;
        return stand_in::runCommands();
    });
    // An ended child has closed its end of the link, so the viewer's reads end with it.
    if (started) result.viewerDone = viewer.accept() && viewerSide(viewer);
    result.child = child.wait(setup.timeoutSeconds);
    // Only the stand-in's lines: the libraries print their own notes on standard output too.
    std::istringstream out(result.child.out);
    for (std::string line; std::getline(out, line);) {
        // Keeps a line when everything before its first bar is lowercase letters: in "event|25|0"
        // both searches stop at 5, while "Note a|b" fails at its capital.
        size_t bar = line.find('|');
        if (bar != std::string::npos && line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == bar)
            result.log.push_back(line);
    }
    return result;
}

ScenarioResult runConnected(const ScenarioSetup& setup, const std::function<bool(TestViewer&)>& body) {
    return runScenario(setup, [&](TestViewer& viewer) {
        if (viewer.negotiate().selector < 0) return false;
        std::vector<ViewerMessage> first = viewer.until(CO_REPLY_RUNNING);
        // Exact comparison: an additional message before CO_REPLY_RUNNING fails the scenario too.
        if (idsOf(first) != std::vector<int>{CO_REPLY_CONNECTED, CO_REPLY_RUNNING}) return false;
        return body(viewer);
    });
}

std::string runCommand(TestViewer& viewer, const std::string& command, std::vector<ViewerMessage>* before) {
    viewer.send(stand_in::commandRequest(command));
    std::vector<ViewerMessage> messages = viewer.until(kClientDataId);
    if (messages.empty()) return "";
    std::string line(messages.back().payload.begin(), messages.back().payload.end());
    messages.pop_back();
    if (before != nullptr) before->insert(before->end(), messages.begin(), messages.end());
    const std::string prefix = command + "|";
    // A line for something else comes back with "?" in front. "send:hi" shows this: its text
    // arrives first, so the result is "?hi" and the line "send:hi|sent" stays unread.
    return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : "?" + line;
}
