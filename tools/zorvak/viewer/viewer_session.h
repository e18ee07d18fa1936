// One run of the console viewer: it listens on a loopback port, takes the first program that
// negotiates (refusing, with a message, those it cannot serve, and waiting for the next), and then
// serves that program until its link ends: the program's messages are shown as they come and the
// snapshots it names are stored; the person's commands are read from the command input and sent as
// requests. A program that connects meanwhile is told the viewer is in use.
// Threads: the caller's runs the commands; one thread reads the program's messages and one answers
// latecomers. The controller's channel carries the link: its output is written under sendLock_, its
// input belongs to the reader thread.
#ifndef ZORVAK_VIEWER_SESSION_H
#define ZORVAK_VIEWER_SESSION_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "blocking_socket.h"
#include "snapshot_store.h"
#include "viewer_console.h"

struct ViewerSettings {
    int port = 4444;                 // 0: a free port the system picks, told on standard output
    std::string out = "zorvak-out";  // where the stored snapshots go
    int timeoutSeconds = 10;         // the longest wait for the rest of a begun message or negotiation step
};

class ViewerSession {
  public:
    ViewerSession(const ViewerSettings& settings, ViewerConsole& console);
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    // Runs the session, reading commands from the descriptor: 0 when the program ended as it should
    // (after the viewer closed its window), 1 when the link was lost or broken or the viewer could not
    // start.
    int run(int commandInput);

  private:
    bool listen();
    bool acceptProgram();
    void readMessages();
    void answerLatecomers();
    void takeCommands(int commandInput);
    void command(const std::string& line, bool* commandsOver);
    void storeSnapshot(const std::string& programName);
    void closeWindow();
    void send(const std::vector<uint8_t>& bytes);
    void finish(int status);

    ViewerSettings settings_;
    ViewerConsole& console_;
    SnapshotStore store_;
    CBlockingSocket listener_ = {0, 1};
    int port_ = 0;

    std::mutex sendLock_;                    // guards the channel's output
    std::atomic<int> status_{-1};            // the session's end, once known
    std::atomic<bool> exitBegun_{false};     // the program announced its end
    std::atomic<bool> windowClosed_{false};  // the viewer sent its last request
    std::atomic<bool> stopping_{false};
    int wake_[2] = {-1, -1};  // a pipe: the end of the session wakes the command loop
};

#endif
