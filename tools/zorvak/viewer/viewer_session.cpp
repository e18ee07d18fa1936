/*
 * Runs one session with one program: run listens, accepts a program that passes negotiation, then
 * starts a thread that reads its messages and one that turns other connections away, while the
 * calling thread takes typed commands. The reader steers the command loop through a pipe, one byte
 * for a closed window and one for the end of the session. The first status given to finish is the
 * one run returns. Threads are joined before the program's socket is closed.
 */
#include "viewer_session.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "message_text.h"
#include "program_messages.h"
#include "program_negotiation.h"
#include "viewer_commands.h"
#include "viewer_messages.h"
#include "zvcontroller.h"

namespace {

// Bounds what is kept of a line whose newline has not arrived yet.
constexpr size_t kLongestCommandLine = 4096;
// What the wire reader tells the command loop through the wake pipe.
constexpr char kSessionEnded = 'e';
constexpr char kWindowClosed = 'w';

std::string addressText(const sockaddr_in& address) {
    // The question mark stays if the address cannot be turned into text.
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

// Monotonic, so setting the system's clock does not move a deadline computed from it.
int64_t nowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

ViewerSession::ViewerSession(const ViewerSettings& settings, ViewerConsole& console)
    : settings_(settings), console_(console) {}

ViewerSession::~ViewerSession() {
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
    listener_.Close();
}

// The snapshot store is opened first, so an unusable output directory is reported before a program
// can connect.
bool ViewerSession::listen() {
    std::string why;
    if (!store_.open(settings_.out, &why)) {
        console_.warn(why);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(settings_.port));
    int one = 1;
    // A new run may take the port while links of the last run still linger in the kernel.
    bool listening = listener_.Create(SOCK_STREAM) &&
                     setsockopt(listener_.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                     listener_.Bind(&address) && listener_.Listen() && listener_.GetSockAddr(&address);
    if (!listening) {
        console_.warn("cannot listen on 127.0.0.1:" + std::to_string(settings_.port) + ": " +
                      strerror(errno));
        return false;
    }
    // Taken from the bound address and not from the settings: with port 0 the kernel picks one,
    // and the messages must name the real one.
    port_ = ntohs(address.sin_port);
    console_.say("listening on 127.0.0.1:" + std::to_string(port_) +
                 " for a program started with -zv_socket=:" + std::to_string(port_) + "; snapshots go to " +
                 store_.directory());
    return true;
}

// Keeps going until a program is accepted; one that fails negotiation is closed and reported, and
// the wait goes on. False means that the listener itself failed.
bool ViewerSession::acceptProgram() {
    for (;;) {
        CBlockingSocket link = {0, 1};
        sockaddr_in peer{};
        if (!listener_.Accept(link, &peer)) {
            // The peer gave up while still in the queue, which says nothing about the listener.
            if (errno == ECONNABORTED) continue;
            console_.warn(std::string("cannot take a connection: ") + strerror(errno));
            return false;
        }
        NegotiationOutcome outcome = negotiateWithProgram(link, settings_.timeoutSeconds);
        if (outcome.accepted) {
            ClientSocket.fd = link.fd;  // the channel owns the link from here on
            ClientSocket.noTimeout = 1;
            console_.say("program connected from " + addressText(peer) +
                         ", analysis: " + analysisName(outcome.selector) + "; type help for the commands");
            return true;
        }
        link.Close();
        console_.warn("the program from " + addressText(peer) + ": " + outcome.why);
        console_.say("waiting for another program on 127.0.0.1:" + std::to_string(port_));
    }
}

// Callable from both threads: the status moves from -1 just once, so a later call changes nothing
// and writes no second byte. The status is set before the byte goes out, so the woken command loop
// finds it in place.
void ViewerSession::finish(int status) {
    int unset = -1;
    if (status_.compare_exchange_strong(unset, status)) {
        ssize_t ignored = write(wake_[1], &kSessionEnded, 1);
        (void)ignored;
    }
}

void ViewerSession::send(const std::vector<uint8_t>& bytes) {
    // The command loop and the reader, through closeWindow, both send; the lock spans write and
    // flush so that two requests cannot mix.
    std::lock_guard<std::mutex> hold(sendLock_);
    // Send failures show on the reader's side as the end of the link.
    WriteArrayOfChar(bytes.data(), static_cast<int32_t>(bytes.size()), settings_.timeoutSeconds);
    FlushSocketOutput();
}

void ViewerSession::storeSnapshot(const std::string& programName) {
    std::string why;
    std::string stored = store_.store(programName, &why);
    if (stored.empty()) {
        console_.warn("the snapshot the program named " + printable(programName) + " is not stored: " + why);
        return;
    }
    console_.say("snapshot stored as " + stored + " (the program wrote " + printable(programName) + ")");
}

// Once the program's data for its end is complete, the viewer lets it go: the window-closed request
// frees a thread held in the exit breakpoint, or ends the program.
void ViewerSession::closeWindow() {
    // From here on readMessages takes the end of the link as success, and a repeated exit-done
    // message does not close the window again.
    windowClosed_ = true;
    send({CO_REQUEST_WINDOW_KILL});
    console_.say("the viewer closed its window; waiting for the program to end");
    // Starts the deadline in takeCommands, which runs on another thread.
    ssize_t ignored = write(wake_[1], &kWindowClosed, 1);
    (void)ignored;
}

// The reader thread's loop. It leaves when the link ends or a message cannot be read, and calls
// finish on each of these ways out, which wakes the command loop.
void ViewerSession::readMessages() {
    ProgramMessageReader reader(settings_.timeoutSeconds);
    for (;;) {
        ProgramMessage m;
        MessageRead read = reader.next(&m);
        if (read == MessageRead::kMessage) {
            // Handled apart from the other messages: the text is the name the program gave its
            // snapshot, and storeSnapshot reports the result instead of describeMessage.
            if (m.id == CO_CLIENT_SNAPSHOT_WRITTEN) {
                storeSnapshot(m.texts[0]);
                continue;
            }
            // Set before the message is shown, so a command typed in answer to it is already held
            // back.
            if (m.id == CO_REPLY_EXIT_BEGUN) exitBegun_ = true;
            for (const std::string& line : describeMessage(m)) console_.say(line);
            if (m.id == CO_REPLY_EXIT_DONE && !windowClosed_) closeWindow();
            continue;
        }
        if (read == MessageRead::kLinkEnded && windowClosed_) {
            // A status already set means that the command loop gave up and shut the link down
            // itself, so this end is expected and nothing is said.
            if (status_ < 0) console_.say("the program has ended");
            finish(0);
        } else if (read == MessageRead::kLinkEnded) {
            if (status_ < 0) console_.warn("the link to the program was lost before the program ended");
            finish(1);
        } else {
            console_.warn(reader.problem() + "; the viewer closes the link");
            finish(1);
        }
        return;
    }
}

// Runs beside the session so that a second program gets an answer instead of waiting in the queue.
// Connections are handled one after another, each within the session's timeout.
void ViewerSession::answerLatecomers() {
    for (;;) {
        CBlockingSocket other = {0, 1};
        sockaddr_in peer{};
        if (!listener_.Accept(other, &peer)) {
            if (!stopping_ && errno == ECONNABORTED) continue;
            return;  // the listener was shut down (or failed): nobody else is answered
        }
        // Accepted just as the session was ending; it is closed without an answer so that run's
        // join is not held up.
        if (stopping_) {
            other.Close();
            return;
        }
        std::string why;
        if (refuseBusy(other, settings_.timeoutSeconds, &why))
            console_.warn("a second program from " + addressText(peer) + " was told the viewer is in use");
        else
            console_.warn("a connection from " + addressText(peer) + " was dropped: " + why);
        other.Close();
    }
}

// Runs one line. *commandsOver becomes true only for exit, whether it is sent now or the program
// is ending already; an error or a held-back command leaves the loop reading.
void ViewerSession::command(const std::string& line, bool* commandsOver) {
    ViewerRequest request;
    std::string why;
    switch (parseCommand(line, &request, &why)) {
        case CommandParse::kEmpty:
            return;
        case CommandParse::kHelp:
            console_.say("commands:\n" + commandHelp());
            return;
        case CommandParse::kError:
            console_.warn(why);
            return;
        case CommandParse::kRequest:
            break;
    }
    if (exitBegun_) {
        // Nearly every request is ignored once the program is ending, and it ends by itself.
        console_.warn(request.ends ? "the program is ending already"
                                   : "the program is ending; " + request.command + " is not sent");
        *commandsOver = request.ends;
        return;
    }
    send(request.bytes);
    if (request.ends) {
        *commandsOver = true;
        console_.say("asked the program to end");
        return;
    }
    console_.say("sent " + request.command);
}

// Waits on the wake pipe and the command input together until the session ends. End of input or
// exit stops the reading of commands but not the wait, since the program may still have data to
// deliver.
void ViewerSession::takeCommands(int commandInput) {
    std::string pending;
    // dropping is true while the rest of an overlong line is skipped up to its newline.
    bool reading = true, dropping = false, commandsOver = false;
    int64_t windowDeadline = -1;  // once the window is closed, the program has this long to go
    for (;;) {
        // poll passes over an entry with a negative descriptor; without that, an input at its end
        // would report ready again and again.
        struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {reading ? commandInput : -1, POLLIN, 0}};
        // No deadline means -1, wait without limit. A deadline already past must become 0, because
        // a negative rest would also wait without limit.
        int timeout =
            windowDeadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, windowDeadline - nowMs()));
        int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            console_.warn(std::string("cannot wait for commands: ") + strerror(errno));
            return finish(1);
        }
        // Comes about only with a deadline set, thus after the program's data for its end was
        // complete, which is why the status is 0.
        if (ready == 0) {
            console_.warn(
                "the program kept its link open after the viewer closed its window; the viewer ends");
            return finish(0);
        }
        // Looked at before the input, so that no further command is run once the session has
        // ended.
        if (fds[0].revents != 0) {
            char what = kSessionEnded;
            if (read(wake_[0], &what, 1) != 1 || what == kSessionEnded) return;
            // A timeout of 5 seconds puts the deadline 5000 ms from now; the 64-bit factor keeps
            // the product from overflowing an int.
            windowDeadline = nowMs() + settings_.timeoutSeconds * int64_t{1000};
            continue;
        }
        char buffer[4096];
        ssize_t got = read(commandInput, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            reading = false;
            // A last line without a newline still counts as a command, unless it is the tail of a
            // dropped one.
            if (!pending.empty() && !dropping) command(pending, &commandsOver);
            if (!commandsOver)
                console_.say("no more commands (end of input); the viewer stays until the program ends");
            continue;
        }
        pending.append(buffer, static_cast<size_t>(got));
        // One read may bring several lines or part of one: "gc\nme" runs gc and keeps "me" for the
        // next read. After exit the loop stops, and lines behind it are not run.
        for (size_t end; reading && (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!dropping) command(line, &commandsOver);
            // The newline just passed ends the overlong line, so the next line is run again.
            dropping = false;
            reading = !commandsOver;
        }
        // With 5000 bytes and no newline, the first read leaves 4096, which is still allowed; the
        // second passes the limit, and the text is thrown away with one warning however long the
        // line goes on.
        if (pending.size() > kLongestCommandLine) {
            if (!dropping) console_.warn("a command line longer than 4096 bytes is dropped");
            dropping = true;
            pending.clear();
        }
    }
}

// Returns 1 if the start fails, otherwise the status given to finish. The pipe is made before the
// threads, because the reader writes to it.
int ViewerSession::run(int commandInput) {
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        console_.warn(std::string("cannot start: ") + strerror(errno));
        return 1;
    }
    if (!listen() || !acceptProgram()) return 1;
    std::thread reader([this] { readMessages(); });
    std::thread latecomers([this] { answerLatecomers(); });
    takeCommands(commandInput);
    ClientSocket.Shutdown();  // wakes the reader when the command loop ended the session
    // The reader must be gone before the socket is closed below, or it could read from a
    // descriptor number the system has handed out anew.
    reader.join();
    // Set before the shutdown that wakes the accept, so that answerLatecomers sees it and leaves
    // instead of trying again.
    stopping_ = true;
    listener_.Shutdown();
    latecomers.join();
    {
        std::lock_guard<std::mutex> hold(sendLock_);
        ClientSocket.Close();
    }
    return status_.load();
}
