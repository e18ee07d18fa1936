// A viewer for the controller's tests: listens on a loopback port of its own (port 0, read back), takes
// one connection, answers the negotiation byte by byte (or refuses, falls silent or resets at a chosen
// step), sends requests and reads the agent's messages back, parsed by their ids. One thread uses an
// object at a time; its socket is independent of the controller's code.
#ifndef ZV_TEST_VIEWER_H
#define ZV_TEST_VIEWER_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// The viewer's answer at each of its negotiation steps: 2 magic, 3 connection free, 5 version,
// 7 viewer type. What it does at the step named by `at`.
struct NegotiationScript {
    enum Action { kAnswerAll, kRefuse, kStaySilent, kReset, kClose };
    Action action = kAnswerAll;
    int at = 0;  // 2, 3, 5 or 7
};

// What the agent sent during the negotiation.
struct NegotiationSeen {
    std::vector<uint8_t> magic, version;
    int selector = -1;  // -1 when the agent did not get that far
};

// One message from the agent: its id and the values of its layout in order (texts separately).
struct ViewerMessage {
    int id = -1;
    std::vector<int64_t> values;
    std::vector<std::string> texts;
    std::vector<uint8_t> payload;  // client data: the bytes after a custom message's header
};

// The layout of a message the viewer does not know by itself (client data): a 32-bit length after the
// id, then that many payload bytes.
constexpr int kClientDataId = 200;

class TestViewer {
  public:
    TestViewer();  // listening
    ~TestViewer();
    TestViewer(const TestViewer&) = delete;
    TestViewer& operator=(const TestViewer&) = delete;

    int port() const { return port_; }
    std::string socketOption() const { return ":" + std::to_string(port_); }

    bool accept(int timeoutMs = 10000);
    NegotiationSeen negotiate(const NegotiationScript& script = NegotiationScript());
    // Accepts and negotiates; true when the agent got through all steps.
    bool connect();

    void send(const std::vector<uint8_t>& bytes);
    void sendRequest(uint8_t id) { send({id}); }
    void sendFilter(const std::string& first, const std::string& second);
    static std::vector<uint8_t> text(const std::string& s);  // 16-bit length and the bytes

    // The next message (false on time-out, a closed link, or an id it cannot parse).
    bool next(ViewerMessage* message, int timeoutMs = 10000);
    // Messages until the one with the given id, which ends the list; empty when it never came.
    std::vector<ViewerMessage> until(int id, int timeoutMs = 10000);
    // Exactly n raw bytes; false on time-out or close.
    bool readBytes(std::vector<uint8_t>* bytes, size_t n, int timeoutMs = 10000);
    // true when the agent closed the link within the time; bytes that arrive first are dropped.
    bool waitClosed(int timeoutMs = 10000);
    // true when nothing arrives within the time (the link stays open and silent).
    bool silentFor(int ms);
    void close();
    void reset();  // closes with a reset instead of an orderly end
    // The link's descriptor, for a reader that takes the bytes itself (benchmarks); -1 when none.
    int linkDescriptor() const { return link_; }

  private:
    bool fill(size_t need, int timeoutMs);
    // The fields of a layout of the wire's message table, appended to the message.
    bool readFields(const char* layout, ViewerMessage* message, int timeoutMs);
    int64_t take(int bytes);
    bool readValue(int bytes, int64_t* value, int timeoutMs);

    int listener_ = -1;
    int link_ = -1;
    int port_ = 0;
    std::vector<uint8_t> in_;  // received, not yet taken
};

// A message's ids and values as one line, for assertion messages.
std::string describe(const std::vector<ViewerMessage>& messages);
std::vector<int> idsOf(const std::vector<ViewerMessage>& messages);

#endif
