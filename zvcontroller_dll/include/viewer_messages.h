/* How a viewer reads the agent's side of the wire: the layout of what follows each message id, and the
   client data by which the reference clients name a snapshot they have written. A viewer needs the
   layout because no message carries its length. Stateless; any thread. Compiles as C and C++. */
#ifndef ZV_VIEWER_MESSAGES_H
#define ZV_VIEWER_MESSAGES_H

#include <stdint.h>

#include "viewer_protocol.h"
#include "zvcontroller_export.h"

/* Client data of the reference clients (sent with CO_SendData): one text, the absolute name of the
   snapshot file the client has just written. Its id is none of the agent's own. */
#define CO_CLIENT_SNAPSHOT_WRITTEN 80

/* The longest text of a filter request the agent takes: it reads each into a 100-byte buffer with its
   terminating zero, and reads and drops a request with a longer one. */
#define CO_FILTER_TEXT_LIMIT 99

ZVCONTROLLER_BEGIN_DECLS

/* The fields after the id, in order: 'l' a 64-bit value, 'i' a 32-bit value, 't' a text (16-bit length,
   then that many bytes), '*' a 32-bit count n followed by the rest of the layout n times. "" for a bare
   id. Null for an id whose layout the id alone does not fix (11 and 69, whose lengths only the client's
   answer knows) and for an id the agent and the reference clients never send. */
ZVCONTROLLER_EXPORT const char* CO_MessageLayout(int32_t id);

ZVCONTROLLER_END_DECLS

#endif
