/*
 * Feeds a byte stream through a socket pair to the message reader and renders each message it
 * yields. All bytes are written and the writing end is closed before reading starts, so one thread
 * can do both. The reader works on the global ClientSocket, which is closed again at the end, so
 * calls must not overlap.
 */
#include "program_stream_fuzz_body.h"

#include <sys/socket.h>
#include <unistd.h>

#include "message_text.h"
#include "viewer_console.h"
#include "zvcontroller.h"

bool readProgramStream(const uint8_t* data, size_t size, StreamOutcome* outcome) {
    *outcome = StreamOutcome();
    int link[2];
    if (size > kLongestStream || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) return false;
    // Room for twice the longest stream is requested so that the writes below need no reader;
    // nothing drains the pair until they are done.
    int buffer = static_cast<int>(2 * kLongestStream);
    setsockopt(link[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    for (size_t done = 0; done < size;) {
        ssize_t n = write(link[1], data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(link[1]);
    ClientSocket.fd = link[0];
    ClientSocket.noTimeout = 1;
    ProgramMessageReader reader(1);
    ProgramMessage message;
    while ((outcome->end = reader.next(&message)) == MessageRead::kMessage) {
        ++outcome->messages;
        size_t shown = 0;
        for (const std::string& line : describeMessage(message)) shown += line.size();
        for (const std::string& text : message.texts) shown += printable(text).size();
        if (shown == 0) abort();  // every message says something
    }
    // What a reader that stopped early left in the channel's buffer must not reach the next stream.
    for (uint8_t rest; ReadArrayOfChar(&rest, 1, 0) == 1;) {
    }
    ClientSocket.Close();
    return true;
}
