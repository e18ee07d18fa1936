// `zorvak viewer` run by a test: started on a free loopback port with its snapshots in a folder of the
// test's, talked to through its standard input and output while it runs.
#ifndef ZORVAK_VIEWER_TESTS_RUNNING_VIEWER_H
#define ZORVAK_VIEWER_TESTS_RUNNING_VIEWER_H

#include <dirent.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zv_test/interactive_process.h"
#include "zv_test/temp_directory.h"

class RunningViewer {
  public:
    // Starts the viewer with --port 0, --out <folder>/out and the further arguments; port() is 0 when
    // it did not tell where it listens.
    explicit RunningViewer(const std::vector<std::string>& arguments = {"--timeout", "1"}) {
        zv_test::ProcessRequest request;
        request.argv = {ZORVAK_TOOL, "viewer", "--port", "0", "--out", out()};
        request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
        process_ = std::make_unique<zv_test::InteractiveProcess>(request);
        std::string line;
        const std::string at = "listening on 127.0.0.1:";
        if (!process_->waitForLine(at, 10000, &line)) return;
        port_ = std::stoi(line.substr(line.find(at) + at.size()));
    }

    int port() const { return port_; }
    std::string out() const { return folder_ / "out"; }
    const zv_test::TempDirectory& folder() const { return folder_; }

    bool type(const std::string& line) { return process_->writeLine(line); }
    bool expectLine(const std::string& text, int timeoutMs = 10000, std::string* line = nullptr) {
        return process_->waitForLine(text, timeoutMs, line);
    }
    const std::string& output() const { return process_->output(); }
    zv_test::ProcessResult end(int timeoutMs = 10000) { return process_->wait(timeoutMs); }

    // The names in the output folder.
    std::set<std::string> stored() const {
        std::set<std::string> names;
        DIR* d = opendir(out().c_str());
        for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        if (d != nullptr) closedir(d);
        return names;
    }

  private:
    zv_test::TempDirectory folder_{"viewer"};
    std::unique_ptr<zv_test::InteractiveProcess> process_;
    int port_ = 0;
};

#endif
