#include "replies.h"

#include <string.h>

#include "socket_channel.h"
#include "vm_state.h"

namespace {

bool mayTalk() {
    return stateHas(CO_STATE_CONNECTED | CO_STATE_HANDLERS_READY);
}

}  // namespace

OutgoingMessage::~OutgoingMessage() {
    FlushSocketOutput();
}

void replyWhenConnected(uint8_t id) {
    if (!viewerConnected()) return;
    OutgoingMessage message;
    writeChar(id);
}

void replyWithTimeWhenConnected(uint8_t id, int64_t milliseconds) {
    if (!viewerConnected()) return;
    OutgoingMessage message;
    writeChar(id);
    write_Int64(milliseconds);
}

extern "C" {

int32_t sendMessage(int32_t id) {
    if (id < 0 || id > 0xFF || !mayTalk()) return 0;  // an id is one byte on the wire
    OutgoingMessage message;
    writeChar(static_cast<uint8_t>(id));
    return 1;
}

int32_t CO_SendData(const void* bytes, int32_t length) {
    if (length < 0 || (bytes == nullptr && length > 0) || !mayTalk()) return 0;
    OutgoingMessage message;
    WriteArrayOfChar(bytes, length, kChannelWriteTimeout);
    return 1;
}

int32_t CO_MemoryRecyclingReply(int32_t count, const int32_t* values) {
    if (count < 0 || (values == nullptr && count > 0) || !viewerConnected()) return 0;
    OutgoingMessage message;
    writeChar(CO_REPLY_RECYCLING);
    for (int32_t i = 0; i < count; i++) writeLong(values[i]);
    return 1;
}

int32_t CO_MemoryRecyclingLocation(int32_t count, const int32_t* values, const char* const* texts) {
    if (count < 0 || (count > 0 && (values == nullptr || texts == nullptr)) || !viewerConnected()) return 0;
    // Every text is measured before the first byte goes out: a message cut short would put the
    // viewer's reading out of step.
    for (int32_t i = 0; i < count; i++) {
        if (texts[i] != nullptr && strlen(texts[i]) > 0xFFFF) return 0;
    }
    NamedLockHold hold(UT_LOCK_SOCKET);  // not flushed: it goes out with the next message
    writeChar(CO_REPLY_RECYCLING_LOCATION);
    writeLong(count);
    for (int32_t i = 0; i < count; i++) {
        writeLong(values[i]);
        const char* text = texts[i] != nullptr ? texts[i] : "";
        writeString(text, static_cast<int32_t>(strlen(text)));
    }
    return 1;
}

}  // extern "C"
