/*
 * Implements the viewer's end of the link on a loopback TCP socket, with a deadline on its reads.
 * Received bytes gather in in_ through fill, take turns them into numbers, and next builds whole
 * messages from those, following the layout for the id. The constructor only listens, so accept
 * comes before any traffic, and negotiate before the first next, because negotiation bytes carry
 * no message id. A read that fails midway has already used up part of a message, so parsing cannot
 * resume after it.
 */
#include "test_viewer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "viewer_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time-out as waiting forever. With 0 it still reports
// data that is already there.
int msLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// If a step fails, port_ stays 0.
TestViewer::TestViewer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname then writes back into address;
    // parallel test runs do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

TestViewer::~TestViewer() {
    close();
    if (listener_ >= 0) ::close(listener_);
}

// The poll supplies the time limit, which accept4 itself does not have.
bool TestViewer::accept(int timeoutMs) {
    pollfd p = {listener_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    link_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;
    if (link_ >= 0) setsockopt(link_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return link_ >= 0;
}

// Steps 2 and 3 both answer the four magic bytes, with nothing read in between. Refusing at 3
// therefore sends 1, then 0, and returns with magic filled, version empty and selector -1.
NegotiationSeen TestViewer::negotiate(const NegotiationScript& script) {
    NegotiationSeen seen;
    // true: go on to the next step.
    auto answer = [&](int step) {
        if (script.action == NegotiationScript::kAnswerAll || script.at != step) {
            send({1});
            return true;
        }
        switch (script.action) {
            case NegotiationScript::kRefuse:
                send({0});
                break;
            case NegotiationScript::kReset:
                reset();
                break;
            case NegotiationScript::kClose:
                close();
                break;
            default:
                break;  // silent: the link stays open, nothing is sent
        }
        return false;
    };
    std::vector<uint8_t> bytes;
    if (!readBytes(&bytes, 4)) return seen;
    seen.magic = bytes;
    if (!answer(2) || !answer(3)) return seen;
    if (!readBytes(&bytes, 2)) return seen;
    seen.version = bytes;
    if (!answer(5)) return seen;
    if (!readBytes(&bytes, 1)) return seen;
    seen.selector = bytes[0];
    // The outcome is ignored because the selector is already known: a refusal at step 7 still
    // returns a selector of 0 or more.
    answer(7);
    return seen;
}

bool TestViewer::connect() {
    return accept() && negotiate().selector >= 0;
}

// Loops because a send may take only part of the bytes. MSG_NOSIGNAL turns a link closed by the
// other side into an error instead of a signal that would end the test process. A failure is not
// reported; it shows up in a later read.
void TestViewer::send(const std::vector<uint8_t>& bytes) {
    for (size_t done = 0; link_ >= 0 && done < bytes.size();) {
        ssize_t n = ::send(link_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> TestViewer::text(const std::string& s) {
    std::vector<uint8_t> bytes;
    bytes.reserve(2 + s.size());
    bytes.push_back(static_cast<uint8_t>(s.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(s.size()));
    for (char c : s) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

void TestViewer::sendFilter(const std::string& first, const std::string& second) {
    std::vector<uint8_t> bytes = {36};
    for (const std::string& s : {first, second}) {
        std::vector<uint8_t> t = text(s);
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
    send(bytes);
}

// The deadline covers all the receives together. Bytes beyond need stay in in_ for the next read,
// and so do those that came before a failure.
bool TestViewer::fill(size_t need, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (in_.size() < need) {
        if (link_ < 0) return false;
        pollfd p = {link_, POLLIN, 0};
        if (poll(&p, 1, msLeft(end)) != 1) return false;
        uint8_t buffer[65536];
        ssize_t n = recv(link_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        in_.insert(in_.end(), buffer, buffer + n);
    }
    return true;
}

// The caller must have filled in_ with that many bytes. The high byte comes first, and 2 and 4
// byte values are sign-extended: ff fe is 65534, returned as -2. A single byte stays between 0 and
// 255.
int64_t TestViewer::take(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; i++) value = value << 8 | in_[i];
    in_.erase(in_.begin(), in_.begin() + bytes);
    if (bytes == 4) return static_cast<int32_t>(value);
    if (bytes == 2) return static_cast<int16_t>(value);
    return static_cast<int64_t>(value);
}

bool TestViewer::readValue(int bytes, int64_t* value, int timeoutMs) {
    if (!fill(static_cast<size_t>(bytes), timeoutMs)) return false;
    *value = take(bytes);
    return true;
}

bool TestViewer::readBytes(std::vector<uint8_t>* bytes, size_t n, int timeoutMs) {
    if (!fill(n, timeoutMs)) return false;
    bytes->assign(in_.begin(), in_.begin() + static_cast<long>(n));
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(n));
    return true;
}

// In a layout 't' is a text, 'l' a 64-bit value, '*' a 32-bit count that repeats the fields after
// it, and other characters are 32-bit values. With "i*it" and a count of 2, values holds four
// numbers (the first, the count, one per item) and texts holds two.
bool TestViewer::readFields(const char* layout, ViewerMessage* message, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const char* field = layout; *field != '\0'; field++) {
        int64_t v;
        if (*field == 't') {
            std::vector<uint8_t> bytes;
            // readValue sign-extends, so a length above 32767 arrives negative; the cast restores
            // it, for example -1 to 65535.
            if (!readValue(2, &v, msLeft(end)) || !readBytes(&bytes, static_cast<uint16_t>(v), msLeft(end)))
                return false;
            message->texts.emplace_back(bytes.begin(), bytes.end());
            continue;
        }
        if (!readValue(*field == 'l' ? 8 : 4, &v, msLeft(end))) return false;
        message->values.push_back(v);
        if (*field == '*') {  // the rest of the layout, count times
            for (int64_t i = 0; i < v; i++) {
                if (!readFields(field + 1, message, msLeft(end))) return false;
            }
            // The nested calls have consumed the rest of the layout, so going on would read those
            // fields once more. A count of 0 reads no items.
            return true;
        }
    }
    return true;
}

bool TestViewer::next(ViewerMessage* message, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int64_t id, v;
    if (!readValue(1, &id, timeoutMs)) return false;
    *message = ViewerMessage();
    message->id = static_cast<int>(static_cast<uint8_t>(id));
    auto value = [&](int bytes) {
        if (!readValue(bytes, &v, msLeft(end))) return false;
        message->values.push_back(v);
        return true;
    };
    if (const char* layout = CO_MessageLayout(message->id)) return readFields(layout, message, msLeft(end));
    if (message->id == 11) {  // kind, count, then the items; an empty list carries one more zero
        if (!value(4) || !value(4)) return false;
        int64_t count = message->values[1];
        for (int64_t i = 0; i < (count == 0 ? 1 : count); i++) {
            if (!value(4)) return false;
        }
        return true;
    }
    if (message->id == kClientDataId) {
        // A negative length is refused here, as the conversion to size_t would turn it into a huge
        // one.
        if (!value(4) || message->values[0] < 0) return false;
        return readBytes(&message->payload, static_cast<size_t>(message->values[0]), msLeft(end));
    }
    // Without a layout the message's length is unknown, so the start of the next one cannot be
    // found.
    return false;
}

// All messages share one deadline. If the id never comes, the ones read so far are dropped with
// it.
std::vector<ViewerMessage> TestViewer::until(int id, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<ViewerMessage> messages;
    ViewerMessage m;
    while (next(&m, msLeft(end))) {
        messages.push_back(m);
        if (m.id == id) return messages;
    }
    return {};
}

// An orderly end and a reset both count as closed, as does a link this side has already closed.
bool TestViewer::waitClosed(int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    in_.clear();
    while (link_ >= 0) {
        pollfd p = {link_, POLLIN, 0};
        if (poll(&p, 1, msLeft(end)) != 1) return false;
        uint8_t buffer[4096];
        ssize_t n = recv(link_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
    return true;
}

bool TestViewer::silentFor(int ms) {
    // Bytes received earlier but not yet taken count as something having arrived.
    if (!in_.empty()) return false;
    pollfd p = {link_, POLLIN, 0};
    return poll(&p, 1, ms) == 0;
}

// Setting link_ to -1 makes a second call harmless. in_ is kept, so bytes received before the
// close can still be read.
void TestViewer::close() {
    if (link_ >= 0) ::close(link_);
    link_ = -1;
}

void TestViewer::reset() {
    if (link_ < 0) return;
    // Lingering switched on with a time of zero makes the close send a reset and discard unsent
    // data.
    linger hard = {1, 0};
    setsockopt(link_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
}

std::vector<int> idsOf(const std::vector<ViewerMessage>& messages) {
    std::vector<int> ids;
    for (const ViewerMessage& m : messages) ids.push_back(m.id);
    return ids;
}

// A message with id 11 and values 2, 1, 5 prints as "11,2,1,5 ". Payload bytes are left out.
std::string describe(const std::vector<ViewerMessage>& messages) {
    std::ostringstream out;
    for (const ViewerMessage& m : messages) {
        out << m.id;
        for (int64_t v : m.values) out << ',' << v;
        for (const std::string& t : m.texts) out << ",'" << t << "'";
        out << ' ';
    }
    return out.str();
}
