/*
 * Plays one input through the controller's request loop and checks what comes back. fuzzRequests
 * sets the agent up on its first call, gives one end of a socket pair to ClientSocket, writes the
 * input to the other end and runs serveRequests on the calling thread, while a second thread
 * collects the replies. parseReplies then walks them message by message. The recorder, called for
 * agent events, reports through the global failure pointer, which must be set before any request
 * is served. Runs share that pointer, the socket and the agent, so they must not overlap.
 */
#include "request_fuzz_body.h"

#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "reader_thread.h"
#include "socket_channel.h"
#include "zvapi.h"
#include "zvcontroller.h"

namespace {

ZVAPI_Interface table{};
int marker;
// Kept across runs, so the cycle of answers goes on where the previous input left it.
uint32_t instanceAnswers = 0;
std::string* failure = nullptr;  // the current run's

int32_t memory() {
    return 1 << 20;
}
void nothing() {}
int32_t heapDump(const char*) {
    return 1;
}
int32_t threadSlot(ZVAPI_Thread*) {
    return 1;
}

// Answers instance lists in turn with null, no reply, and blocks of up to three items.
void answerInstanceList(ZVAPI_Event* e) {
    switch (instanceAnswers++ % 4) {
        case 0:
            e->payload.instanceList.request = nullptr;
            break;
        case 1:
            e->payload.instanceList.request = reinterpret_cast<void*>(intptr_t{-1});
            break;
        default: {
            // The counter has already moved on here: a turn that began at 2 gives 3 % 4 = 3 items,
            // one that began at 3 gives 4 % 4 = 0, a block holding just its count.
            int32_t count = static_cast<int32_t>(instanceAnswers % 4);
            auto* block = static_cast<int32_t*>(malloc(sizeof(int32_t) * (1 + count)));
            block[0] = count;
            for (int32_t i = 1; i <= count; i++) block[i] = i;
            e->payload.instanceList.request = block;
        }
    }
}

int32_t recorder(ZVAPI_Event* e) {
    if (e->id == ZVAPI_EVENT_INSTANCE_LIST) answerInstanceList(e);
    if (e->id == ZVAPI_EVENT_ADD_FILTER) {
        for (const char* text : {e->payload.addFilter.first, e->payload.addFilter.second}) {
            // 99 characters and the terminating zero fill a 100-byte buffer, so a length of 100 is
            // the first that cannot fit. A null text counts as a failure too.
            if (text == nullptr || strlen(text) >= 100) *failure = "a filter text beyond its buffer";
        }
    }
    return 0;
}

void startOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    table.version = 1;
    table.vmKind = ZVAPI_VM_JDK12;
    table.freeMemory = memory;
    table.totalMemory = memory;
    table.runGC = nothing;
    table.heapDump = heapDump;
    table.suspendThread = threadSlot;
    table.resumeThread = threadSlot;
    // The table is filled in before the agent receives it, and the client must be registered
    // before its events, which need the number returned.
    AG_Initialize(nullptr, &table);
    int32_t client = AG_RegisterDll("fuzz", recorder);
    for (int32_t id : {20, 21, 22, 23, 25, 26, 30, 31, 32, 33, 34, 35, 36})
        AG_RegisterEvent(client, id, &marker);
    AG_PreventThreadSuspend();  // as the reader thread does
}

// Reads a whole stream of the controller's messages; false when one does not parse.
bool parseReplies(const std::vector<uint8_t>& out, std::string* what) {
    size_t at = 0;
    auto need = [&](size_t n) { return at + n <= out.size(); };
    // Does not test the bounds itself; need must have confirmed the bytes first.
    auto word = [&]() {
        int32_t v = static_cast<int32_t>(uint32_t{out[at]} << 24 | uint32_t{out[at + 1]} << 16 |
                                         uint32_t{out[at + 2]} << 8 | out[at + 3]);
        at += 4;
        return v;
    };
    while (at < out.size()) {
        uint8_t id = out[at++];
        size_t fixed = 0;
        switch (id) {
            // For each id, fixed becomes the number of bytes that follow it; the ids that just
            // break are bare.
            case 15:
                fixed = 16;
                break;
            case 61:
                fixed = 8;
                break;
            case 25:
            case 32:
            case 33:
            case 34:
            case 50:
            case 62:
            case 63:
            case 64:
            case 65:
            case 66:
            case 73:
            case 74:
                break;
            case 11: {
                if (!need(8)) return *what = "a cut instance list", false;
                word();
                int32_t count = word();
                if (count < 0) return *what = "a negative instance count", false;
                // An empty list is still followed by one word: a count of 0 means 4 more bytes, a
                // count of 3 means 12.
                fixed = 4 * static_cast<size_t>(count == 0 ? 1 : count);
                break;
            }
            default:
                // No message carries its length, so after an unknown id the start of the next one
                // cannot be found and parsing has to stop.
                return *what = "an unknown message " + std::to_string(id), false;
        }
        if (!need(fixed)) return *what = "a cut message " + std::to_string(id), false;
        at += fixed;
    }
    return true;
}

}  // namespace

bool fuzzRequests(const uint8_t* data, size_t size, std::string* what) {
    startOnce();
    failure = what;
    what->clear();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return *what = "no socket pair", false;
    ClientSocket.fd = ends[0];
    ClientSocket.noTimeout = 1;
    resetChannel();
    // A viewer connected, handlers ready, requests enabled; nothing stopped or exiting.
    CO_SetStatus(CO_STATE_STARTED | CO_STATE_CONNECTED | CO_STATE_HANDLERS_READY | CO_STATE_REQUESTS_ENABLED,
                 ~0u);

    std::vector<uint8_t> out;
    // Runs before any request is served, since replies that filled the socket's buffer would
    // otherwise block the request loop. The vector belongs to this thread until the join.
    std::thread drain([&] {
        uint8_t buffer[65536];
        for (ssize_t n; (n = recv(ends[1], buffer, sizeof buffer, 0)) > 0;)
            out.insert(out.end(), buffer, buffer + n);
    });
    for (size_t done = 0; done < size;) {
        ssize_t n = send(ends[1], data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Closes just the sending direction: the request loop meets the end of the stream after the
    // last byte, while replies can still arrive at this end.
    shutdown(ends[1], SHUT_WR);  // the viewer has said all it will

    serveRequests();
    // A suspension the stream left in force ends here, so the next run starts free.
    if (CO_CheckState(CO_STATE_SUSPENDED | CO_STATE_STOPPED)) CO_doneBreakpoint(CO_BREAK_RESUME);
    {
        // Buffered replies must go out before the descriptor closes, or they would be missing from
        // the parsed stream.
        FlushSocketOutput();
        ClientSocket.Close();  // the drain sees the end of the stream
    }
    // Returns because the close above ends the drain's receive loop; from here on the replies can
    // be read without a lock.
    drain.join();
    close(ends[1]);
    if (CO_CheckState(CO_STATE_STOPPED | CO_STATE_SUSPENDED))
        return *what = "a breakpoint outlived the stream", false;
    // A failure noted by the recorder is reported ahead of the reply check, which would overwrite
    // its text.
    if (!what->empty()) return false;
    return parseReplies(out, what);
}
