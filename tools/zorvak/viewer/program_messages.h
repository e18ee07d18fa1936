// Reads the program's messages from the controller's channel (ClientSocket, once the negotiation is
// done), each by the layout its id fixes. The next id is awaited without limit, since a program may
// stay quiet for as long as it likes; once an id has come, every wait for the rest of its message is
// limited, so a message cut short ends the reading instead of hanging it. Counts are checked before
// anything is read by them. The channel's input is the reader's alone: one thread.
#ifndef ZORVAK_PROGRAM_MESSAGES_H
#define ZORVAK_PROGRAM_MESSAGES_H

#include <stdint.h>

#include <string>
#include <vector>

struct ProgramMessage {
    int id = -1;
    std::vector<int64_t> values;     // the layout's numbers in order, a repeat's count included
    std::vector<std::string> texts;  // the layout's texts in order, as the bytes that came
};

enum class MessageRead {
    kMessage,     // *message holds the next message
    kLinkEnded,   // the link ended (or failed) between messages
    kCutShort,    // the link ended, failed or fell silent inside a message
    kUnreadable,  // an id without a layout, or a count beyond reason: the stream cannot be followed
};

class ProgramMessageReader {
  public:
    explicit ProgramMessageReader(int timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {}

    MessageRead next(ProgramMessage* message);
    // What went wrong, for a person, after anything but kMessage.
    const std::string& problem() const { return problem_; }

  private:
    bool readFields(const char* layout, ProgramMessage* message);
    bool readBytes(void* into, int32_t length);

    int timeoutSeconds_;
    std::string problem_;
};

// The most repeats a '*' field may announce; a message beyond it is not followed.
constexpr int64_t kMostRepeats = 1 << 16;

// A message's name for a person: "memory figures", "message 200".
std::string messageName(int id);

#endif
