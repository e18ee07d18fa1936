// The process-wide buffered channel over ClientSocket: what the controller itself needs beyond the
// exported readers and writers. Output state is guarded by named lock 2 (held by every writer); input
// state belongs to the reader thread alone.
#ifndef ZV_SOCKET_CHANNEL_H
#define ZV_SOCKET_CHANNEL_H

#include <stdint.h>

// Every channel read limits its wait for input to this many seconds; writes pass the same limit, which
// holds only while the negotiation has time-outs switched on.
constexpr int32_t kChannelReadTimeout = 10;
constexpr int32_t kChannelWriteTimeout = 10;

// Empties both buffers and forgets an earlier input failure: a new link starts clean.
void resetChannel();

// The first byte of the next message, waiting without limit (a viewer may stay idle for as long as it
// likes between messages). false when the link failed or ended.
bool readMessageId(uint8_t* id);

// true once any read of the current link has failed: the reader thread then ends as for a lost link.
bool channelInputFailed();

// A wire text into buffer (size bytes with its terminating zero), its length read as the unsigned
// 16-bit count it is on the wire. A text that does not fit is read and thrown away, so the stream stays
// in step. The length (0 for an empty text), kTextTooLong, or -1 when the link failed.
constexpr int32_t kTextTooLong = -2;
int32_t readBoundedText(char* buffer, int32_t size);

#endif
