/* The controller: the viewer link of the program under analysis. The clients connect it with
   CO_ConnectToViewer, bring the program to a halt and start it again through the breakpoint pair, and
   send their own data to the viewer; the reader thread "ZORVAK THREAD" carries the viewer's one-byte
   requests to the handlers below. Compiles as C and C++ (the socket object itself: blocking_socket.h).
   Locks (libzvutil's named locks): 0 around breakpoints, 3 around every change of VMState, 2 around
   every outgoing message. 2 and 3 are taken last: nothing else is locked while either is held. */
#ifndef ZVCONTROLLER_H
#define ZVCONTROLLER_H

#include <stdint.h>

#include "ut_thread.h"
#include "viewer_protocol.h"
#include "zvcontroller_export.h"

ZVCONTROLLER_BEGIN_DECLS

/* ---- VMState bits ------------------------------------------------------------------------------- */

#define CO_STATE_STARTED 0x001u          /* CO_ConnectToViewer ran */
#define CO_STATE_CONNECTED 0x002u        /* viewer connected; replies may be sent */
#define CO_STATE_HANDLERS_READY 0x004u   /* request handlers ready */
#define CO_STATE_REQUESTS_ENABLED 0x008u /* viewer requests enabled */
#define CO_STATE_TIMING_PAUSED 0x010u    /* timing recording paused */
#define CO_STATE_HEAP_RECORDING 0x020u   /* heap recording on */
#define CO_STATE_COVERAGE_PAUSED 0x040u  /* coverage recording paused */
#define CO_STATE_STOPPED 0x100u          /* a breakpoint is in force */
#define CO_STATE_EXITING 0x200u          /* the program is exiting (final) */
#define CO_STATE_SUSPENDED 0x400u        /* suspended at the viewer's request */

/* ---- Breakpoint flags (also the reason of events 25 and 26) ------------------------------------ */

#define CO_BREAK_EXIT 0x001
#define CO_BREAK_RESUME_TIMING 0x002
#define CO_BREAK_PAUSE_TIMING 0x004
#define CO_BREAK_CLEAR_DATA 0x008
#define CO_BREAK_SUSPEND 0x010
#define CO_BREAK_RESUME 0x020
#define CO_BREAK_RESUME_COVERAGE 0x040
#define CO_BREAK_PAUSE_COVERAGE 0x080
#define CO_BREAK_START_THREADS 0x100
#define CO_BREAK_STOP_THREADS 0x200

/* ---- Exported data ------------------------------------------------------------------------------- */

/* Changed only under named lock 3; read it through CO_CheckState. */
ZVCONTROLLER_EXPORT extern uint32_t VMState;
/* The reader thread, once it runs (0 before). */
ZVCONTROLLER_EXPORT extern UT_ThreadId socketthrd;
/* The thread parked in the exit breakpoint, or 0. */
ZVCONTROLLER_EXPORT extern UT_ThreadId threadToResumeOnExit;

/* ---- Connection and program control -------------------------------------------------------------- */

/* Connects to the viewer named by the agent's -zv_socket option (none: no viewer, result 1), negotiates,
   sends the first messages and starts the reader thread. 0 when the viewer cannot be reached; a refused
   negotiation ends the process with status 1. */
ZVCONTROLLER_EXPORT int32_t CO_ConnectToViewer(void);
ZVCONTROLLER_EXPORT int32_t CO_CloseConnectionToViewer(void);
/* Under named lock 3: OR in set, then clear the bits of clear. */
ZVCONTROLLER_EXPORT void CO_SetStatus(uint32_t set, uint32_t clear);
ZVCONTROLLER_EXPORT uint32_t CO_CheckState(uint32_t mask); /* VMState AND mask */
/* Halts the program: 1 when busy (a breakpoint in force or suspended; callers retry), else 0. */
ZVCONTROLLER_EXPORT int32_t CO_startBreakpoint(int32_t flags);
/* Ends the breakpoint: 1 when it ended one, 0 when nothing was in force (or the program is suspended and
   flags is not CO_BREAK_RESUME). */
ZVCONTROLLER_EXPORT int32_t CO_doneBreakpoint(int32_t flags);
/* The program ends: snapshots asked for on exit, messages 25 and 50; with park non-zero and a viewer
   connected, the calling thread stays parked until the viewer closes its window (request 24). */
ZVCONTROLLER_EXPORT void CO_ProgramExitBreakpoint(int32_t park);
ZVCONTROLLER_EXPORT void CO_SetSnapshotOnExit(int32_t flag);
ZVCONTROLLER_EXPORT void CO_SetHeapSnapshotOnExit(int32_t flag);
ZVCONTROLLER_EXPORT void ResumeOnExit(UT_ThreadId thread);
ZVCONTROLLER_EXPORT int32_t ResumeThreadsOnExit(void); /* 1 when a parked thread was resumed */
/* Suspends every thread of the agent's table but the caller and the reader thread. */
ZVCONTROLLER_EXPORT void StopThreads(void);
/* The reader thread's function. */
ZVCONTROLLER_EXPORT void Client(void* arg);

/* ---- Replies and client data -------------------------------------------------------------------- */

ZVCONTROLLER_EXPORT int32_t InitializeHandlers(void);
/* A one-byte message, or the client's bytes as they are, written and flushed as one unit under named
   lock 2; only while connected with handlers ready. 1 when written, 0 when not. */
ZVCONTROLLER_EXPORT int32_t sendMessage(int32_t id);
ZVCONTROLLER_EXPORT int32_t CO_SendData(const void* bytes, int32_t length);
/* Message 69 with count values; flushed. */
ZVCONTROLLER_EXPORT int32_t CO_MemoryRecyclingReply(int32_t count, const int32_t* values);
/* Message 70: count, then each value with its text (null: empty); goes out with the next flush. 0, and
   nothing written, when a text is longer than a wire text can be. */
ZVCONTROLLER_EXPORT int32_t CO_MemoryRecyclingLocation(int32_t count, const int32_t* values,
                                                       const char* const* texts);
/* Recording control for the function selector: 1 when it acted, 0 when its condition failed. */
ZVCONTROLLER_EXPORT int32_t startRecording(void);
ZVCONTROLLER_EXPORT int32_t stopRecording(void);

/* ---- Request handlers (1 when the request acted, 0 when it was ignored) ------------------------ */

ZVCONTROLLER_EXPORT int32_t ApplicationResumeReqHandler(void);
ZVCONTROLLER_EXPORT int32_t ApplicationRunReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_ApplicationSuspendReqHandler(int32_t park);
ZVCONTROLLER_EXPORT int32_t CO_ClearDataReqHandler(void);
ZVCONTROLLER_EXPORT int32_t GCRunReqHandler(void);
ZVCONTROLLER_EXPORT int32_t InstanceListReqHandler(int32_t kind);
ZVCONTROLLER_EXPORT int32_t RealTimeMemoryReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_PauseDataReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_RecordDataReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_SnapshotReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_ApplicationExitReqHandler(void);
ZVCONTROLLER_EXPORT int32_t FilterReqHandler(void); /* reads its two texts from the link */
ZVCONTROLLER_EXPORT int32_t CO_RecordHeapDataReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_PauseHeapDataReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_ClearHeapDataReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_HeapSnapshotReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_HeapSetCheckpoint(void);
ZVCONTROLLER_EXPORT int32_t CO_HeapClearCheckpoint(void);
ZVCONTROLLER_EXPORT int32_t MemoryRecyclingReqHandler(void); /* reads its two bytes from the link */
ZVCONTROLLER_EXPORT int32_t CO_RecordDeadObjectsReqHandler(void);
ZVCONTROLLER_EXPORT int32_t CO_PauseDeadObjectsReqHandler(void);
ZVCONTROLLER_EXPORT int32_t UnknownMessageHandler(void);

/* ---- The channel (process-wide, not locked: writers hold named lock 2, reads happen on the reader
   thread only). Values go out big-endian; bytes stay buffered until the buffer fills or a flush. ---- */

#define CO_CHANNEL_BUFFER_SIZE 4095

ZVCONTROLLER_EXPORT int32_t writeChar(uint8_t c);
ZVCONTROLLER_EXPORT int32_t writeShort(int16_t v);
ZVCONTROLLER_EXPORT int32_t writeLong(int32_t v);
ZVCONTROLLER_EXPORT int32_t write_Int64(int64_t v);
/* A 16-bit length and the text's first length bytes: length, or -1 (nothing written) when length is
   negative or beyond 65535. */
ZVCONTROLLER_EXPORT int32_t writeString(const char* text, int32_t length);
ZVCONTROLLER_EXPORT int32_t WriteArrayOfChar(const void* data, int32_t length, int32_t timeout);
/* -1 when nothing was buffered, else the result of the socket's Write. */
ZVCONTROLLER_EXPORT int32_t FlushSocketOutput(void);
/* Exactly length bytes, each wait for input limited by the time-out: length, or -1 when the link
   fails, ends or stays silent first. */
ZVCONTROLLER_EXPORT int32_t ReadArrayOfChar(void* buffer, int32_t length, int32_t timeout);
ZVCONTROLLER_EXPORT int32_t readChar(uint8_t* c); /* 1, or 0 on failure */
ZVCONTROLLER_EXPORT int32_t readShort(int16_t* v);
ZVCONTROLLER_EXPORT int32_t readLong(int32_t* v);
ZVCONTROLLER_EXPORT int32_t read_Int64(int64_t* v);
/* A 16-bit length, then the text, stored with a terminating zero: the length, or -1 when the read
   fails, the length is not positive, or the text and its zero do not fit size bytes (the text is
   then left unread). */
ZVCONTROLLER_EXPORT int32_t readString(char* buffer, int32_t size);
ZVCONTROLLER_EXPORT int32_t OpenConnectionClient2Server(const char* host, int32_t port);
ZVCONTROLLER_EXPORT int32_t CloseConnectionClient2Server(void);

ZVCONTROLLER_END_DECLS

#ifdef __cplusplus
#include <netinet/in.h>

#include "blocking_socket.h"

extern "C" {
ZVCONTROLLER_EXPORT extern CBlockingSocket ClientSocket; /* the viewer link; statically {0, 1} */
ZVCONTROLLER_EXPORT extern sockaddr_in ServerAddress;    /* the viewer's address */
ZVCONTROLLER_EXPORT extern sockaddr_in ClientAddress;    /* not used further */
}
#endif

#endif
