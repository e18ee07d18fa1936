// Outgoing messages: each one is written and flushed whole under named lock 2, so messages from
// different threads never interleave on the wire.
#ifndef ZV_REPLIES_H
#define ZV_REPLIES_H

#include <stdint.h>

#include "controller_locks.h"

// Holds lock 2 for one message and flushes the message when it ends.
class OutgoingMessage {
  public:
    OutgoingMessage() : hold_(UT_LOCK_SOCKET) {}
    ~OutgoingMessage();
    OutgoingMessage(const OutgoingMessage&) = delete;
    OutgoingMessage& operator=(const OutgoingMessage&) = delete;

  private:
    NamedLockHold hold_;
};

// A reply of the id alone, or of the id and a 64-bit time, sent only while the viewer is connected.
void replyWhenConnected(uint8_t id);
void replyWithTimeWhenConnected(uint8_t id, int64_t milliseconds);

#endif
