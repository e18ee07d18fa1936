// One controller scenario: the controller runs in a child process (so that it may end the process,
// and each scenario starts from a fresh process), connected to a test viewer that the parent drives
// meanwhile. The child starts the agent stand-in, connects, and runs the viewer's commands on its main
// thread.
#ifndef ZV_CONTROLLER_SCENARIO_H
#define ZV_CONTROLLER_SCENARIO_H

#include <functional>
#include <string>
#include <vector>

#include "test_viewer.h"
#include "zv_test/child_process.h"

struct ScenarioSetup {
    std::string function = "profile";
    std::string socketOption;             // empty: the viewer's own port
    std::function<void()> beforeConnect;  // in the child, after the agent started
    unsigned timeoutSeconds = 30;
};

struct ScenarioResult {
    zv_test::ChildResult child;
    std::vector<std::string> log;  // the child's stand-in log lines
    bool viewerDone = false;       // the viewer side returned true

    // Index of the first log line equal to line at or after from; -1 when none.
    long find(const std::string& line, size_t from = 0) const;
    size_t count(const std::string& line) const;
    std::string logText() const;
};

// viewerSide gets the viewer once it has accepted the connection (the negotiation is its own to run,
// so that it may refuse it); it returns whether everything it checked held.
ScenarioResult runScenario(const ScenarioSetup& setup, const std::function<bool(TestViewer&)>& viewerSide);

// The usual viewer side: negotiate, read the first messages (33, 34), then the body.
ScenarioResult runConnected(const ScenarioSetup& setup, const std::function<bool(TestViewer&)>& body);

// Sends a command to the child's main thread and waits for its result line; the agent's messages that
// came before it are appended to before (when given). Empty when no result came.
std::string runCommand(TestViewer& viewer, const std::string& command,
                       std::vector<ViewerMessage>* before = nullptr);

#endif
