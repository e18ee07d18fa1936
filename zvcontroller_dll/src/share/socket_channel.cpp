// Output: bytes gather in a 4095-byte buffer until it fills or a message is flushed; a payload longer
// than 4094 bytes goes straight to the socket after what is buffered. Input: receives fill a 4095-byte
// buffer from which the readers take what they need. Values are big-endian on the wire.
#include "socket_channel.h"

#include <string.h>

#include "ut_endian.h"
#include "zvcontroller.h"

extern "C" {
// Carries the traffic of the single viewer link through one buffer per direction. Writers append
// at bp_output, and the bytes leave when the next item does not fit or FlushSocketOutput runs; the
// typed readers all draw on ReadArrayOfChar, which hands out buffered bytes before it receives
// more. Nothing here takes a lock, so callers must hold named lock 2 to write and keep reading on
// one thread. A failed receive sets a flag that lasts until resetChannel prepares the next link.
CBlockingSocket ClientSocket = {0, 1};
sockaddr_in ServerAddress = {AF_INET, 0, {0}, {0}};
sockaddr_in ClientAddress = {AF_INET, 0, {0}, {0}};
}

namespace {

constexpr int32_t kBufferSize = CO_CHANNEL_BUFFER_SIZE;
constexpr int32_t kLongestBuffered = kBufferSize - 1;  // longer payloads bypass the buffer
constexpr int32_t kFullBufferTimeout = kChannelWriteTimeout;

// Guarded by named lock 2.
char Socket_Buffer_Output[kBufferSize];
char* bp_output = Socket_Buffer_Output;
char* const end_buffer_out = Socket_Buffer_Output + kBufferSize;

// Reader thread only.
char Socket_Buffer_Input[kBufferSize];
// The unread bytes run from start up to, but not including, end; equal pointers mean an empty
// buffer.
char* start_written_data_in = Socket_Buffer_Input;
char* end_written_data_in = Socket_Buffer_Input;
bool inputFailed = false;

int32_t room() {
    return static_cast<int32_t>(end_buffer_out - bp_output);
}

// Send failures are not the writer's to handle: the bytes are dropped, and a lost link shows on the
// reader thread.
int32_t sendBuffered(int32_t timeout) {
    int32_t pending = static_cast<int32_t>(bp_output - Socket_Buffer_Output);
    // Rewound before the write, so the buffer is empty again whatever the send returns; pending
    // has to be computed first.
    bp_output = Socket_Buffer_Output;
    return ClientSocket.Write(Socket_Buffer_Output, pending, timeout);
}

void makeRoom(int32_t length) {
    // With 4090 bytes buffered, 5 are free: a 4-byte value is appended, while an 8-byte one first
    // sends the 4090.
    if (room() < length) sendBuffered(kFullBufferTimeout);
}

void putBigEndian(uint64_t value, int bytes) {
    makeRoom(bytes);
    // Shifting takes the highest byte first whatever the host's byte order: for 0x1234 in two
    // bytes, shift 8 gives 0x12 and shift 0 gives 0x34.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        *bp_output++ = static_cast<char>(value >> shift);
}

void writeBytes(const void* data, int32_t length, int32_t timeout) {
    makeRoom(length);
    // Anything still buffered has been sent by makeRoom at this length, which keeps the bytes in
    // order. A shorter payload now fits, since the buffer either had room or was just emptied.
    if (length > kLongestBuffered) {
        ClientSocket.Write(data, length, timeout);
        return;
    }
    memcpy(bp_output, data, static_cast<size_t>(length));
    bp_output += length;
}

int32_t unread() {
    return static_cast<int32_t>(end_written_data_in - start_written_data_in);
}

int32_t failInput() {
    inputFailed = true;
    return -1;
}

// Throws away length bytes of input.
int32_t skipInput(int32_t length) {
    char discard[256];
    // Goes in pieces of at most 256 bytes: 600 are dropped as 256, 256 and 88.
    for (int32_t left = length; left > 0;) {
        int32_t piece =
            left < static_cast<int32_t>(sizeof discard) ? left : static_cast<int32_t>(sizeof discard);
        if (ReadArrayOfChar(discard, piece, kChannelReadTimeout) != piece) return -1;
        left -= piece;
    }
    return length;
}

// The wire is big-endian: a little-endian host swaps what it reads.
bool readWireValue(void* bytes, int32_t size) {
    // The bytes stay in wire order here; the callers convert them.
    return ReadArrayOfChar(bytes, size, kChannelReadTimeout) == size;
}

}  // namespace

void resetChannel() {
    // Bytes left over from an earlier link would otherwise go out before the new messages or be
    // taken for request ids.
    bp_output = Socket_Buffer_Output;
    start_written_data_in = end_written_data_in = Socket_Buffer_Input;
    inputFailed = false;
}

bool channelInputFailed() {
    return inputFailed;
}

bool readMessageId(uint8_t* id) {
    // One receive may bring several requests; the socket is asked again only when all of its bytes
    // are used up.
    if (unread() == 0) {
        int got = ClientSocket.ReceiveWithin(Socket_Buffer_Input, kBufferSize, -1);
        if (got <= 0) return failInput(), false;
        start_written_data_in = Socket_Buffer_Input;
        end_written_data_in = Socket_Buffer_Input + got;
    }
    *id = static_cast<uint8_t>(*start_written_data_in++);
    return true;
}

int32_t readBoundedText(char* buffer, int32_t size) {
    uint8_t length[2];
    if (!readWireValue(length, 2)) return -1;
    int32_t count = UT_ConvertU2(length, UT_GetEndian());
    // The terminating zero needs a place too: a 256-byte buffer takes 255 characters, and a count
    // of 256 is skipped with the buffer untouched.
    if (count + 1 > size) return skipInput(count) < 0 ? -1 : kTextTooLong;
    if (ReadArrayOfChar(buffer, count, kChannelReadTimeout) != count) return -1;
    buffer[count] = '\0';
    return count;
}

extern "C" {

int32_t writeChar(uint8_t c) {
    putBigEndian(c, 1);
    return 1;
}

int32_t writeShort(int16_t v) {
    putBigEndian(static_cast<uint16_t>(v), 2);
    return 1;
}

int32_t writeLong(int32_t v) {
    putBigEndian(static_cast<uint32_t>(v), 4);
    return 1;
}

int32_t write_Int64(int64_t v) {
    putBigEndian(static_cast<uint64_t>(v), 8);
    return 1;
}

int32_t writeString(const char* text, int32_t length) {
    // The length travels in two bytes, hence the 0xFFFF limit; a bad argument is refused before
    // any byte is buffered.
    if (length < 0 || length > 0xFFFF || (text == nullptr && length > 0)) return -1;
    putBigEndian(static_cast<uint32_t>(length), 2);
    writeBytes(text, length, kFullBufferTimeout);
    return length;
}

// Writes no length prefix. The returned length means the arguments were accepted, not that the
// bytes were sent.
int32_t WriteArrayOfChar(const void* data, int32_t length, int32_t timeout) {
    if (length < 0 || (data == nullptr && length > 0)) return -1;
    writeBytes(data, length, timeout);
    return length;
}

int32_t FlushSocketOutput(void) {
    // An empty buffer also gives -1, so that result alone does not show a failed send.
    if (bp_output == Socket_Buffer_Output) return -1;
    return sendBuffered(0);
}

int32_t ReadArrayOfChar(void* buffer, int32_t length, int32_t timeout) {
    if (length < 0 || (buffer == nullptr && length > 0)) return -1;
    char* out = static_cast<char*>(buffer);
    // A length of 0 ends here too, without touching the socket.
    if (unread() >= length) {
        memcpy(out, start_written_data_in, static_cast<size_t>(length));
        start_written_data_in += length;
        return length;
    }
    int32_t delivered = unread();
    memcpy(out, start_written_data_in, static_cast<size_t>(delivered));
    start_written_data_in = end_written_data_in = Socket_Buffer_Input;
    while (delivered < length) {
        // May receive more than was asked for. The timeout is passed anew each time, so it limits
        // one wait, not the whole read.
        int got = ClientSocket.ReceiveWithin(Socket_Buffer_Input, kBufferSize, timeout);
        if (got <= 0) return failInput();
        // Wanting 8 bytes with 3 already delivered, a receive of 20 gives 5 to the caller and
        // leaves 15 unread for the next call.
        int32_t take = length - delivered < got ? length - delivered : got;
        memcpy(out + delivered, Socket_Buffer_Input, static_cast<size_t>(take));
        delivered += take;
        start_written_data_in = Socket_Buffer_Input + take;
        end_written_data_in = Socket_Buffer_Input + got;
    }
    return length;
}

int32_t readChar(uint8_t* c) {
    return c != nullptr && ReadArrayOfChar(c, 1, kChannelReadTimeout) == 1 ? 1 : 0;
}

int32_t readShort(int16_t* v) {
    uint8_t bytes[2];
    if (v == nullptr || !readWireValue(bytes, 2)) return 0;
    *v = static_cast<int16_t>(UT_ConvertU2(bytes, UT_GetEndian()));
    return 1;
}

int32_t readLong(int32_t* v) {
    uint8_t bytes[4];
    if (v == nullptr || !readWireValue(bytes, 4)) return 0;
    *v = static_cast<int32_t>(UT_ConvertU4(bytes, UT_GetEndian()));
    return 1;
}

int32_t read_Int64(int64_t* v) {
    uint8_t bytes[8];
    if (v == nullptr || !readWireValue(bytes, 8)) return 0;
    *v = static_cast<int64_t>(UT_ConvertU8(bytes, UT_GetEndian()));
    return 1;
}

int32_t readString(char* buffer, int32_t size) {
    int16_t length;
    // The count is read as signed, so an empty text and a count above 32767 both give -1, whereas
    // readBoundedText returns 0 for an empty text.
    if (!readShort(&length) || length <= 0 || length + 1 > size) return -1;
    if (ReadArrayOfChar(buffer, length, kChannelReadTimeout) != length) return -1;
    buffer[length] = '\0';
    return length;
}

}  // extern "C"
