/*
 * Decodes the channel's byte stream by walking a layout string, one character per field. An id
 * byte selects the layout, and the fields are then appended to the message's values and texts in
 * the order they arrive. Messages carry no overall length here, so after an unknown id or a
 * refused count there is no way to find the next one, and the caller has to stop reading.
 */
#include "program_messages.h"

#include "ut_endian.h"
#include "viewer_messages.h"
#include "zvcontroller.h"

namespace {

// Waiting for the next id has no limit.
constexpr int32_t kWaitWithoutLimit = -1;

}  // namespace

std::string messageName(int id) {
    switch (id) {
        case CO_REPLY_INSTANCE_LIST:
            return "instance list";
        case CO_REPLY_MEMORY:
            return "memory figures";
        case CO_REPLY_CHECKPOINT_SET:
            return "heap checkpoint";
        case CO_REPLY_RECYCLING:
            return "memory recycling figures";
        case CO_REPLY_RECYCLING_LOCATION:
            return "memory recycling locations";
        case CO_CLIENT_SNAPSHOT_WRITTEN:
            return "snapshot notice";
        default:
            return "message " + std::to_string(id);
    }
}

bool ProgramMessageReader::readBytes(void* into, int32_t length) {
    // An empty text asks the channel for nothing, so it succeeds without a wait.
    return length == 0 || ReadArrayOfChar(into, length, timeoutSeconds_) == length;
}

// Reads the fields of a layout from the given position on. A '*' reads a count and then repeats
// the rest of the layout that many times by recursion: "*it" with a count of 2 reads number, text,
// number, text, and leaves three values, the count first, and two texts.
bool ProgramMessageReader::readFields(const char* layout, ProgramMessage* message) {
    for (const char* field = layout; *field != '\0'; ++field) {
        uint8_t bytes[8];
        switch (*field) {
            case 'l':
                if (!readBytes(bytes, 8)) return false;
                message->values.push_back(static_cast<int64_t>(UT_ConvertU8(bytes, UT_GetEndian())));
                break;
            case 'i':
            case '*':
                if (!readBytes(bytes, 4)) return false;
                // The cast to a signed 32-bit number keeps a negative count negative, so the range
                // check below catches it.
                message->values.push_back(static_cast<int32_t>(UT_ConvertU4(bytes, UT_GetEndian())));
                break;
            case 't': {
                if (!readBytes(bytes, 2)) return false;
                // The length has two bytes, so one text allocates at most 65535 bytes.
                std::string text(UT_ConvertU2(bytes, UT_GetEndian()), '\0');
                if (!readBytes(&text[0], static_cast<int32_t>(text.size()))) return false;
                message->texts.push_back(std::move(text));
                break;
            }
            default:
                problem_ = "the layout of " + messageName(message->id) + " is not one this viewer reads";
                return false;
        }
        if (*field != '*') continue;
        int64_t count = message->values.back();
        if (count < 0 || count > kMostRepeats) {
            problem_ = "the program's " + messageName(message->id) + " announces " + std::to_string(count) +
                       " entries, more than the " + std::to_string(kMostRepeats) + " this viewer follows";
            return false;
        }
        for (int64_t i = 0; i < count; ++i) {
            if (!readFields(field + 1, message)) return false;
        }
        // The repeats have consumed the rest of the layout, so going on with the loop would read
        // those fields once more.
        return true;
    }
    return true;
}

// The message is reset first, and after a failure it may hold the fields read so far.
MessageRead ProgramMessageReader::next(ProgramMessage* message) {
    *message = ProgramMessage();
    problem_.clear();
    uint8_t id;
    if (ReadArrayOfChar(&id, 1, kWaitWithoutLimit) != 1) {
        problem_ = "the link to the program ended";
        return MessageRead::kLinkEnded;
    }
    message->id = id;
    const char* layout = CO_MessageLayout(id);
    if (layout == nullptr) {
        problem_ = "the program sent " + messageName(id) +
                   ", whose length this viewer cannot tell, so the messages after it cannot be read";
        return MessageRead::kUnreadable;
    }
    if (readFields(layout, message)) return MessageRead::kMessage;
    // readFields sets problem_ only for a layout or a count it refuses; still empty, it means that
    // the bytes ran out. This depends on the clear at the start.
    if (!problem_.empty()) return MessageRead::kUnreadable;
    problem_ = "the program's " + messageName(id) +
               " was cut short: the link ended, or no more of it came within " +
               std::to_string(timeoutSeconds_) + " s";
    return MessageRead::kCutShort;
}
