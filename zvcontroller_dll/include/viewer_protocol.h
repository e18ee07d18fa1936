/* The viewer wire: the negotiation bytes and the one-byte message ids in both directions. Every message
   begins with its id; the id fixes the layout of what follows (there is no length). Multi-byte values
   are big-endian; a text is a 16-bit length followed by that many bytes, no terminator.
   Compiles as C and C++. */
#ifndef ZV_VIEWER_PROTOCOL_H
#define ZV_VIEWER_PROTOCOL_H

/* Negotiation, in order: the agent sends the magic, the viewer answers two bytes (magic accepted,
   connection free), the agent sends the version, the viewer answers one byte, the agent sends its
   function selector (one byte), the viewer answers one byte. A zero answer refuses. */
#define CO_MAGIC_0 0xCA
#define CO_MAGIC_1 0xBE
#define CO_MAGIC_2 0x6D
#define CO_MAGIC_3 0xFE
#define CO_VERSION_MAJOR 0x02
#define CO_VERSION_MINOR 0x08
#define CO_DEFAULT_PORT 4444

/* Requests, viewer to agent.                         data after the id */
enum {
    CO_REQUEST_RESUME = 0,               /* */
    CO_REQUEST_RUN = 1,                  /* */
    CO_REQUEST_SUSPEND = 2,              /* */
    CO_REQUEST_CLEAR_DATA = 4,           /* */
    CO_REQUEST_RUN_GC = 8,               /* */
    CO_REQUEST_INSTANCE_LIST = 12,       /* */
    CO_REQUEST_MEMORY = 16,              /* */
    CO_REQUEST_PAUSE = 18,               /* */
    CO_REQUEST_RECORD = 20,              /* */
    CO_REQUEST_SNAPSHOT = 21,            /* */
    CO_REQUEST_EXIT = 23,                /* */
    CO_REQUEST_WINDOW_KILL = 24,         /* */
    CO_REQUEST_FILTER = 36,              /* two texts */
    CO_REQUEST_RECORD_HEAP = 46,         /* */
    CO_REQUEST_PAUSE_HEAP = 47,          /* */
    CO_REQUEST_CLEAR_HEAP = 48,          /* */
    CO_REQUEST_HEAP_SNAPSHOT = 49,       /* */
    CO_REQUEST_SET_CHECKPOINT = 53,      /* */
    CO_REQUEST_CLEAR_CHECKPOINT = 54,    /* */
    CO_REQUEST_INSTANCE_LIST_ALL = 57,   /* */
    CO_REQUEST_MEMORY_RECYCLING = 68,    /* two bytes */
    CO_REQUEST_RECORD_DEAD_OBJECTS = 71, /* */
    CO_REQUEST_PAUSE_DEAD_OBJECTS = 72   /* */
};

/* Messages, agent to viewer.                         data after the id */
enum {
    CO_REPLY_INSTANCE_LIST = 11,      /* 32-bit kind, then the list's words {count, items} or two zeros */
    CO_REPLY_MEMORY = 15,             /* 64-bit milliseconds, 32-bit used, 32-bit free */
    CO_REPLY_EXIT_BEGUN = 25,         /* */
    CO_REPLY_SUSPENDED = 32,          /* */
    CO_REPLY_CONNECTED = 33,          /* once, right after set-up */
    CO_REPLY_RUNNING = 34,            /* */
    CO_REPLY_EXIT_DONE = 50,          /* */
    CO_REPLY_CHECKPOINT_SET = 61,     /* 64-bit milliseconds */
    CO_REPLY_CHECKPOINT_CLEARED = 62, /* */
    CO_REPLY_PAUSED = 63,             /* */
    CO_REPLY_RECORDING = 64,          /* */
    CO_REPLY_HEAP_RECORDING = 65,     /* */
    CO_REPLY_HEAP_PAUSED = 66,        /* */
    CO_REPLY_RECYCLING = 69,          /* n 32-bit values; n is not sent */
    CO_REPLY_RECYCLING_LOCATION = 70, /* 32-bit n, then n times a 32-bit value and a text */
    CO_REPLY_DEAD_OBJECTS_ON = 73,    /* */
    CO_REPLY_DEAD_OBJECTS_OFF = 74    /* */
};

#endif
