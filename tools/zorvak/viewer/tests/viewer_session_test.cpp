// zorvak viewer as a program, against a scripted program side on loopback that sends what a test
// chooses byte by byte: refused and failed negotiations, the requests each command sends, messages
// whole, split and cut short, lost links, snapshot notices with hostile names, a second program, and
// the program's end. The viewer runs with a one-second limit for the rest of a begun message.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "running_viewer.h"
#include "zv_test/text_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The four bytes that open the negotiation; snapshotBytes puts the same ones at the start of its
// files.
const Bytes kMagic = {0xCA, 0xBE, 0x6D, 0xFE};
// The major number, then the minor one, each sent as one byte.
const Bytes kVersion = {2, 8};
// The answers of a viewer that takes the program: two after the magic, one for the version and one
// for the selector. A 0 in any of these places is a refusal and the last answer.
const Bytes kAllAccepted = {1, 1, 1, 1};

// The program's side of the link, as raw bytes.
class ScriptedProgram {
  public:
    // When no connection can be made fd_ is left at -1. Sending then does nothing and reading
    // reports failure, so a test notices at its next check of an answer.
    explicit ScriptedProgram(int port) {
        // Close-on-exec keeps the socket out of processes started later. A copy held there would
        // keep the link open after close(), and the viewer would not see it end.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
        // Small pieces must leave at once and not be gathered by the system, since several tests
        // depend on a message arriving in parts.
        int one = 1;
        if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~ScriptedProgram() { close(); }

    // The agent's steps; the viewer's answers up to its first refusal (or its silence).
    Bytes negotiate(const Bytes& magic = kMagic, const Bytes& version = kVersion, uint8_t selector = 1) {
        Bytes answers, one;
        send(magic);
        // The magic gets two answers: the first accepts the magic itself, the second says whether
        // the viewer is free. A program that comes while another is served gets 1, 0.
        for (int step = 0; step < 2; ++step) {
            if (!read(&one, 1)) return answers;
            answers.push_back(one[0]);
            // The refusal is kept as the last answer, so a caller can tell from the length of the
            // result which step was refused.
            if (one[0] == 0) return answers;
        }
        send(version);
        // Silence, unlike a refusal, adds nothing: the answers just stop at the last one that
        // came.
        if (!read(&one, 1)) return answers;
        answers.push_back(one[0]);
        if (one[0] == 0) return answers;
        send({selector});
        if (read(&one, 1)) answers.push_back(one[0]);
        return answers;
    }

    // Negotiates and sends the first messages, as the controller does.
    bool connectAsProgram() {
        if (negotiate() != kAllAccepted) return false;
        // These two are shown as "the program's link is set up" and "the program is running".
        // Tests wait for the second line before they go on, so that the viewer is known to be past
        // the negotiation.
        send({33, 34});
        return true;
    }

    // Repeats until all bytes are handed over, as one call may take only a part. A failure is not
    // reported; it shows in what the test reads or waits for next.
    void send(const Bytes& bytes) {
        for (size_t done = 0; fd_ >= 0 && done < bytes.size();) {
            // MSG_NOSIGNAL turns writing to a link the viewer has closed into an error. Without it
            // the signal SIGPIPE would end the whole test program.
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // Reads exactly n bytes, or returns false and leaves in bytes what came before the end or the
    // silence. The time limit starts again with each piece, so it bounds one wait and not the
    // whole call.
    bool read(Bytes* bytes, size_t n, int timeoutMs = 5000) {
        bytes->clear();
        while (bytes->size() < n) {
            pollfd p = {fd_, POLLIN, 0};
            if (fd_ < 0 || poll(&p, 1, timeoutMs) != 1) return false;
            uint8_t buffer[256];
            // Asks for no more than is still missing, so bytes of a following request stay in the
            // socket for the next read.
            ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, n - bytes->size()), 0);
            if (got <= 0) return false;
            bytes->insert(bytes->end(), buffer, buffer + got);
        }
        return true;
    }

    // true when the viewer closed the link within the time (bytes before the end are dropped).
    bool waitClosed(int timeoutMs = 5000) {
        // An orderly end gives 0 and a reset gives -1; both count as closed. Only a full wait with
        // nothing arriving gives false.
        for (;;) {
            pollfd p = {fd_, POLLIN, 0};
            if (fd_ < 0 || poll(&p, 1, timeoutMs) != 1) return false;
            uint8_t buffer[256];
            if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
        }
    }

    // Setting fd_ to -1 makes a second call harmless, which the destructor depends on after a test
    // has closed the link itself.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // With lingering switched on and a time of zero, closing sends a reset in place of an orderly
    // end, so the viewer's read fails with an error and does not meet the end of the stream.
    void reset() {
        linger hard = {1, 0};
        if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close();
    }

  private:
    int fd_ = -1;
};

// A text as the link carries it: the length in two bytes, high byte first, then the characters
// without a closing zero. The hostile name of 5005 characters gets the length bytes 19 and 141, as
// 19 * 256 + 141 is 5005. A text must stay below 65536 bytes to fit.
Bytes text(const std::string& s) {
    Bytes bytes;
    bytes.reserve(2 + s.size());
    bytes.push_back(static_cast<uint8_t>(s.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(s.size()));
    for (char c : s) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// The message that names a finished snapshot file: the id 80 and one text. The name is sent as
// given, control bytes and all.
Bytes notice(const std::string& name) {
    Bytes bytes = {80};
    Bytes t = text(name);
    bytes.insert(bytes.end(), t.begin(), t.end());
    return bytes;
}

// The lowest bytes of the value, high byte first; the cast drops everything above the eight bits
// wanted. be(70000, 4) gives 0, 1, 0x11, 0x70, and be(10, 2) gives 0, 10.
Bytes be(uint64_t value, int bytes) {
    Bytes out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
    return out;
}

// Puts the parts one after another, so a message can be written field by field and several
// messages can go out in one send.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A file that passes for a snapshot: the magic number and the rest of a header.
std::string snapshotBytes(char fill) {
    std::string bytes = "\xCA\xBE\x6D\xFE";
    // Together with the magic this makes 64 bytes, enough for the viewer's length check.
    bytes += std::string(60, fill);
    return bytes;
}

// The steady clock is used because setting the system's time during a test must not change the
// measured span.
long msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// A negotiation that has to fail, with the step where it fails given by the length of the answers.
struct RefusalCase {
    const char* what;
    Bytes magic, version;
    uint8_t selector;
    Bytes answers;      // the viewer's answers
    const char* error;  // in its standard error
};

// One viewer goes through all the refusals, which shows that none of them ends it. A wrong magic
// is refused with the first answer, a version with the third, after 1, 1, and an analysis kind
// with the fourth.
TEST(ViewerNegotiation, RefusesWhatItCannotServeThenTakesTheNextProgram) {
    const RefusalCase cases[] = {
        {"wrong magic", {0xCA, 0xFE, 0xBA, 0xBE}, kVersion, 1, {0}, "(ca fe ba be) are not the magic number"},
        {"newer minor version", kMagic, {2, 9}, 1, {1, 1, 0}, "protocol version 2.9; this viewer speaks 2.8"},
        {"other major version", kMagic, {3, 8}, 1, {1, 1, 0}, "protocol version 3.8"},
        {"unknown analysis", kMagic, kVersion, 3, {1, 1, 1, 0}, "analysis kind 3, which is none of"},
    };
    RunningViewer viewer;
    ASSERT_GT(viewer.port(), 0) << viewer.output();
    for (const RefusalCase& c : cases) {
        ScriptedProgram program(viewer.port());
        EXPECT_EQ(program.negotiate(c.magic, c.version, c.selector), c.answers) << c.what;
        EXPECT_TRUE(program.waitClosed()) << c.what << ": a refused program's link is closed";
        // Waiting for this line before the next connection matters: a program that came while the
        // viewer was still busy could be told that it is in use.
        EXPECT_TRUE(viewer.expectLine("waiting for another program")) << c.what;
    }
    {
        ScriptedProgram program(viewer.port());
        program.send(kMagic);
        program.close();  // gone after its magic
        EXPECT_TRUE(viewer.expectLine("waiting for another program"));
    }
    {
        ScriptedProgram program(viewer.port());
        Bytes answers;
        program.send(kMagic);
        // Both answers to the magic are read first, so the viewer is now waiting for the version,
        // and the silence falls in that step.
        EXPECT_TRUE(program.read(&answers, 2));
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(viewer.expectLine("waiting for another program")) << "a silent program is given up on";
        // The limit is one second; the rest allows for a slow machine.
        EXPECT_LT(msSince(start), 4000);
    }
    ScriptedProgram program(viewer.port());
    EXPECT_EQ(program.negotiate(), kAllAccepted) << "the viewer still serves a program that negotiates";
    EXPECT_TRUE(viewer.expectLine("program connected from 127.0.0.1:"));
    // Ends the link so that the viewer ends too. Its standard error is checked only after that,
    // when the reasons for all the refusals are in it.
    program.close();
    zv_test::ProcessResult r = viewer.end();
    for (const RefusalCase& c : cases)
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << "\n" << r.err;
    // Gone after its magic: the viewer finds out answering it or waiting for the version, as it happens.
    EXPECT_NE(r.err.find(": the program ended the link"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sent no protocol version within 1 s"), std::string::npos) << r.err;
}

TEST(ViewerNegotiation, EverySelectorOfTheAgentIsServed) {
    // The kind 3 is left out on purpose: the test above expects it to be refused.
    const std::pair<uint8_t, const char*> kinds[] = {
        {0, "no analysis"}, {1, "profiler"}, {2, "coverage"}, {4, "threads"}};
    for (const auto& kind : kinds) {
        // Each kind needs a viewer of its own, because a viewer that has accepted a program does
        // not wait for another one afterwards.
        RunningViewer viewer;
        ScriptedProgram program(viewer.port());
        EXPECT_EQ(program.negotiate(kMagic, kVersion, kind.first), kAllAccepted) << kind.second;
        EXPECT_TRUE(viewer.expectLine(std::string("analysis: ") + kind.second)) << viewer.output();
    }
}

// A typed line and the exact bytes that must reach the program for it.
struct CommandCase {
    const char* line;
    Bytes request;
};

// The requests are read from one stream without gaps, so a byte too many after one command would
// turn up as a wrong start of the next.
TEST(ViewerCommands, EachCommandSendsItsRequestAndExitEndsBoth) {
    const CommandCase cases[] = {
        {"snapshot", {21}},
        {"pause", {18}},
        {"record", {20}},
        {"clear", {4}},
        {"gc", {8}},
        {"suspend", {2}},
        {"resume", {0}},
        {"memory", {16}},
        {"heap", {49}},
        {"checkpoint", {53}},
        {"filter java/util/* get*", joined({{36}, text("java/util/*"), text("get*")})},
        {"  filter   com.example.*  \r", joined({{36}, text("com.example.*"), text("")})},
    };
    RunningViewer viewer;
    ScriptedProgram program(viewer.port());
    ASSERT_TRUE(program.connectAsProgram());
    ASSERT_TRUE(viewer.expectLine("the program is running"));
    for (const CommandCase& c : cases) {
        ASSERT_TRUE(viewer.type(c.line));
        Bytes got;
        EXPECT_TRUE(program.read(&got, c.request.size())) << c.line;
        EXPECT_EQ(got, c.request) << c.line;
    }
    // Lines that are no command send nothing: the next byte is the next good command's.
    for (const char* bad : {"snap", "gc now", "filter", "filter a b c", "", "help"})
        ASSERT_TRUE(viewer.type(bad));
    // The two lengths lie on both sides of the limit. Only the second line is sent, and it comes
    // after all the bad ones, so reading it first proves that those sent nothing.
    ASSERT_TRUE(viewer.type("filter " + std::string(100, 'x')));
    ASSERT_TRUE(viewer.type("filter " + std::string(99, 'y')));
    Bytes got;
    // One byte for the id, two for the first length, 99 for the pattern and two for the empty
    // second text: 104 bytes.
    EXPECT_TRUE(program.read(&got, 1 + 2 + 99 + 2));
    EXPECT_EQ(got, joined({{36}, text(std::string(99, 'y')), text("")})) << "99 bytes is the longest pattern";

    ASSERT_TRUE(viewer.type("exit"));
    EXPECT_TRUE(program.read(&got, 1));
    EXPECT_EQ(got, Bytes{23});
    // The first byte says that the program is ending, the second that the data for its end is
    // complete. Only after both does the viewer answer 24.
    program.send({25, 50});
    EXPECT_TRUE(program.read(&got, 1)) << "once the end's data is complete the viewer closes its window";
    EXPECT_EQ(got, Bytes{24});
    ASSERT_TRUE(viewer.type("snapshot")) << "nothing is read after exit";
    program.close();
    zv_test::ProcessResult r = viewer.end();
    // The status is 0 because the program announced its end and finished it before the link
    // closed; a link that goes away earlier gives 1.
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
    EXPECT_NE(r.out.find("the program has ended"), std::string::npos) << r.out;
    for (const char* why : {"unknown command 'snap'", "gc takes no arguments", "filter takes a class pattern",
                            "a filter pattern is at most 99 bytes"})
        EXPECT_NE(r.err.find(why), std::string::npos) << why << "\n" << r.err;
    EXPECT_NE(r.out.find("filter CLASS [METHOD]"), std::string::npos) << "help lists the commands";
}

// The viewer has to put messages together from whatever pieces arrive, and to take them apart when
// several arrive as one.
TEST(ViewerMessages, ShowsEachMessageAsItComesWholeOrSplit) {
    RunningViewer viewer;
    ScriptedProgram program(viewer.port());
    ASSERT_TRUE(program.connectAsProgram());
    EXPECT_TRUE(viewer.expectLine("the program's link is set up"));
    EXPECT_TRUE(viewer.expectLine("the program is running"));
    // Memory figures in three pieces with pauses inside the one-second limit.
    Bytes memory = joined({{15}, be(1766000000123, 8), be(12582912, 4), be(1000, 4)});
    // The message is 17 bytes: the id, eight for the time and four for each figure. The first cut
    // falls inside the time, the second at 11, two bytes into the used figure.
    program.send(Bytes(memory.begin(), memory.begin() + 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    program.send(Bytes(memory.begin() + 3, memory.begin() + 11));
    // The two pauses add up to 800 ms, so the message is whole within one second even when counted
    // from its first byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    program.send(Bytes(memory.begin() + 11, memory.end()));
    std::string line;
    EXPECT_TRUE(viewer.expectLine("memory at", 5000, &line));
    EXPECT_NE(line.find("used 12582912 bytes (12.0 MiB), free 1000 bytes"), std::string::npos) << line;
    // Several messages in one piece, one of them with the program's texts.
    program.send(joined({{32, 63, 64, 65, 66, 62, 73, 74, 34},
                         {61},
                         be(1766000000123, 8),
                         {70},
                         be(2, 4),
                         be(7, 4),
                         text("here"),
                         be(uint32_t(-1), 4),
                         text("\x1b[2Jfake line\nzorvak")}));
    // The lines stand in the order of the messages above, from 32, "the program is suspended", to
    // the recycling locations. There the number sent as four 0xFF bytes must be read as signed and
    // shown as -1, and the newline in the text must not start a line of its own.
    for (const char* shown :
         {"the program is suspended", "recording paused", "recording", "heap recording on",
          "heap recording paused", "heap checkpoint cleared", "dead-object recording on",
          "dead-object recording paused", "the program is running", "heap checkpoint set at",
          "memory recycling locations: 2", "  7 here", "  -1 \\x1b[2Jfake line\\x0azorvak"})
        EXPECT_TRUE(viewer.expectLine(shown, 5000)) << shown << "\n" << viewer.output();
    // Nothing announced the program's end, so this close counts as a lost link and not as an
    // orderly end.
    program.close();
    zv_test::ProcessResult r = viewer.end();
    EXPECT_TRUE(r.exited && r.status == 1) << "a link lost before the program's end: " << r.describe();
    EXPECT_NE(r.err.find("the link to the program was lost"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "the program's text cannot reach the terminal raw";
}

// Bytes that leave the viewer unable to go on, and the reason it must give.
struct BrokenStreamCase {
    const char* what;
    Bytes bytes;        // after the first messages; the program then stays connected and silent
    const char* error;  // in the viewer's standard error
};

// The first three cases announce more than they send, so the viewer gives up when its limit for
// the rest of a message runs out: memory figures need 16 bytes after the id and get 5, and the
// notice promises 10 characters and sends 3. The others cannot be followed at all: without a
// usable length, the start of the next message cannot be found.
TEST(ViewerMessages, AStreamItCannotFollowEndsTheLinkAtOnce) {
    const BrokenStreamCase cases[] = {
        {"memory figures cut short", {15, 0, 0, 1, 2, 3}, "memory figures was cut short"},
        {"a notice's text cut short", joined({{80}, be(10, 2), {'/', 't', 'm'}}),
         "snapshot notice was cut short"},
        {"a recycling entry missing", joined({{70}, be(2, 4), be(7, 4), text("one")}),
         "memory recycling locations was cut short"},
        {"an id without a layout", {3}, "sent message 3, whose length this viewer cannot tell"},
        {"an instance list nobody asked for", {11, 0, 0, 0, 1}, "sent instance list, whose length"},
        {"recycling figures without a count",
         {69, 0, 0, 0, 1},
         "sent memory recycling figures, whose length"},
        {"a count beyond reason", joined({{70}, be(70000, 4)}), "announces 70000 entries"},
        {"a negative count", joined({{70}, be(0xFFFFFFFF, 4)}), "announces -1 entries"},
    };
    for (const BrokenStreamCase& c : cases) {
        RunningViewer viewer;
        ScriptedProgram program(viewer.port());
        ASSERT_TRUE(program.connectAsProgram()) << c.what;
        ASSERT_TRUE(viewer.expectLine("the program is running")) << c.what;
        auto start = std::chrono::steady_clock::now();
        program.send(c.bytes);
        // The program keeps its own side open, so a close seen here can only come from the viewer.
        EXPECT_TRUE(program.waitClosed()) << c.what << ": the viewer closes the link";
        zv_test::ProcessResult r = viewer.end(5000);
        // One second for the missing rest of a message, with time to spare for starting and
        // ending.
        EXPECT_LT(msSince(start), 4000) << c.what << ": no hang on a half message";
        EXPECT_TRUE(r.exited && r.status == 1) << c.what << ": " << r.describe();
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << "\n" << r.err;
    }
}

// Both ways a link can go are tried: an orderly close, which the viewer reads as the end of the
// stream, and a reset, which it meets as an error. Message and status must be the same for both.
TEST(ViewerLink, ALostLinkIsToldAndEndsTheViewer) {
    for (bool hard : {false, true}) {
        RunningViewer viewer;
        ScriptedProgram program(viewer.port());
        ASSERT_TRUE(program.connectAsProgram());
        ASSERT_TRUE(viewer.expectLine("the program is running"));
        // Only 25 is sent and 50 is held back, so the viewer has no word that the data is
        // complete.
        program.send({25});  // the end begun but not finished is no orderly end
        ASSERT_TRUE(viewer.expectLine("the program is ending"));
        hard ? program.reset() : program.close();
        zv_test::ProcessResult r = viewer.end(5000);
        EXPECT_TRUE(r.exited && r.status == 1) << (hard ? "reset: " : "close: ") << r.describe();
        EXPECT_NE(r.err.find("the link to the program was lost before the program ended"), std::string::npos)
            << r.err;
    }
}

// The second program gets its refusal while the first is connected, so the viewer has to watch for
// new connections as well as for messages and typed lines.
TEST(ViewerLink, ASecondProgramIsToldTheViewerIsInUse) {
    RunningViewer viewer;
    ScriptedProgram first(viewer.port());
    ASSERT_TRUE(first.connectAsProgram());
    ASSERT_TRUE(viewer.expectLine("the program is running"));
    ScriptedProgram second(viewer.port());
    EXPECT_EQ(second.negotiate(), (Bytes{1, 0})) << "magic accepted, connection in use";
    EXPECT_TRUE(second.waitClosed());
    // A request must still reach the first program, and as the very first byte it reads: nothing
    // of the refusal may have gone to the wrong link.
    ASSERT_TRUE(viewer.type("memory"));
    Bytes got;
    EXPECT_TRUE(first.read(&got, 1)) << "the first program is served as before";
    EXPECT_EQ(got, Bytes{16});
    first.close();
    zv_test::ProcessResult r = viewer.end();
    EXPECT_NE(r.err.find("a second program from 127.0.0.1:"), std::string::npos) << r.err;
}

// Run twice: once the program closes its link after the viewer's last request, once it leaves the
// link open. The viewer must end with status 0 in both.
TEST(ViewerLink, AProgramEndingByItselfIsLetGo) {
    for (bool keepsLink : {false, true}) {
        RunningViewer viewer;
        ScriptedProgram program(viewer.port());
        ASSERT_TRUE(program.connectAsProgram());
        ASSERT_TRUE(viewer.expectLine("the program is running"));
        // From here on typed commands are no longer sent. The viewer says so on its standard error
        // and still answers help, which needs no link.
        program.send({25});
        ASSERT_TRUE(viewer.expectLine("the program is ending"));
        ASSERT_TRUE(viewer.type("snapshot"));
        ASSERT_TRUE(viewer.type("help"));  // commands are taken in order: once help shows, snapshot was taken
        ASSERT_TRUE(viewer.expectLine("commands:"));
        // Had the snapshot been sent, its 21 would be read here ahead of the 24.
        program.send({50});
        Bytes got;
        EXPECT_TRUE(program.read(&got, 1));
        EXPECT_EQ(got, Bytes{24})
            << "the window is closed, and the snapshot typed after the end was not sent";
        if (!keepsLink) program.close();
        // With the link left open no close will come to end the wait, so the viewer has to stop
        // waiting by itself, within these five seconds.
        zv_test::ProcessResult r = viewer.end(5000);
        EXPECT_TRUE(r.exited && r.status == 0) << r.describe();
        EXPECT_NE(r.err.find("the program is ending; snapshot is not sent"), std::string::npos) << r.err;
        if (keepsLink) {
            EXPECT_NE(r.err.find("kept its link open after the viewer closed its window"), std::string::npos)
                << r.err;
            EXPECT_TRUE(program.waitClosed());
        } else {
            EXPECT_NE(r.out.find("the program has ended"), std::string::npos) << r.out;
        }
    }
}

// The notices carry names and no contents, so a bad name costs one refusal and the stream goes on
// with the next message.
TEST(ViewerSnapshots, StoresWhatTheProgramNamesAndRefusesHostileNames) {
    RunningViewer viewer;
    const zv_test::TempDirectory& dir = viewer.folder();
    // The first file also makes the program folder, which the pipe and the folder below need.
    ASSERT_TRUE(dir.writeFile("program/first.zvp", snapshotBytes('a')));
    ASSERT_TRUE(dir.writeFile("program/second.zvh", snapshotBytes('b')));
    ASSERT_TRUE(dir.writeFile("outside.zvp", snapshotBytes('c')));
    ASSERT_EQ(mkfifo((dir / "program/pipe.zvp").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "program/folder.zvp").c_str(), 0700), 0);
    ScriptedProgram program(viewer.port());
    ASSERT_TRUE(program.connectAsProgram());
    ASSERT_TRUE(viewer.expectLine("the program is running"));

    std::string line;
    program.send(notice(dir / "program/first.zvp"));
    ASSERT_TRUE(viewer.expectLine("snapshot stored as", 5000, &line));
    // The whole line is compared, as a reader takes both names from it: the stored copy and the
    // program's own file.
    EXPECT_EQ(line, "snapshot stored as " + viewer.out() + "/snapshot-001.zvp (the program wrote " +
                        (dir / "program/first.zvp") + ")");
    // Each of these is refused; none may write outside the folder or hang the viewer.
    const std::string hostile[] = {
        "../../outside.zvp",         // relative: it would be read from the viewer's place
        dir / "program/pipe.zvp",    // opening a pipe for reading waits for a writer
        dir / "program/folder.zvp",  // a folder
        "/etc/passwd",               // no snapshot
        dir / "program/\x1b[2Jfake\nsnapshot stored.zvp",  // control bytes in the name
        std::string(5000, '/') + "x.zvp",                  // longer than a path
        "",
    };
    // All are sent without waiting for an answer. The good notice after them is the mark that they
    // have been dealt with, since messages are taken in order.
    for (const std::string& name : hostile) program.send(notice(name));
    program.send(notice(dir / "program/second.zvh"));
    ASSERT_TRUE(viewer.expectLine("snapshot stored as", 5000, &line)) << "the stream stayed in step";
    // The number is 002: a refused notice uses none up.
    EXPECT_NE(line.find(viewer.out() + "/snapshot-002.zvh"), std::string::npos) << line;

    EXPECT_EQ(zv_test::readText(viewer.out() + "/snapshot-001.zvp"), snapshotBytes('a'));
    EXPECT_EQ(zv_test::readText(viewer.out() + "/snapshot-002.zvh"), snapshotBytes('b'));
    EXPECT_EQ(viewer.stored(), (std::set<std::string>{"snapshot-001.zvp", "snapshot-002.zvh"}))
        << "only the viewer's names, nothing half-written";
    program.close();
    zv_test::ProcessResult r = viewer.end();
    // Counting the lines also checks the escaping, as one of the names holds a newline that would
    // make an extra line if it were written raw.
    EXPECT_EQ(zv_test::lines(r.err).size(), 7u + 1u) << "one line per refused notice, and the lost link\n"
                                                     << r.err;
    // Six reasons cover the seven names, since the pipe and the folder are both refused as no
    // regular file.
    for (const char* why :
         {"the name is not absolute", "it is not a regular file", "does not end in .zvp",
          "\\x1b[2Jfake\\x0asnapshot stored.zvp", "longer than a path can be", "the name is empty"})
        EXPECT_NE(r.err.find(why), std::string::npos) << why << "\n" << r.err;
    // The refusals quote the program's names, so standard error needs the same check for raw
    // escape bytes as standard output.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
