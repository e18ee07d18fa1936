/* The agent's client interface: the records analysis clients receive, the event ids, the
   instrumentation flag bits, the client interface table and every AG_ entry of libzorvakagent.
   Compiles as C and C++. Identifiers handed out by the virtual machine are uintptr_t; the agent's
   own numbers keep 32-bit (or 16-bit) widths. Records are owned by the agent and never freed.

   Writing a client (README.md, "Writing a client", has a worked example in examples/client):
   - The agent opens the library "lib<name>.so" through the dynamic loader's search (LD_LIBRARY_PATH),
     where <name> is "profiler", "coverage" or "threads", chosen by -zv_function=profile, coverage or
     threads; then it calls the library's Zorvak_Initialize (declared at the end of this header).
   - Compile with this header's directory and libzvutil's include directory (ut_thread.h comes from
     there), and link with -lzorvakagent: the AG_ entries are resolved when the agent opens the library,
     and a client linked without it ends the VM at start-up with an undefined-symbol error. A run path
     to the directory of libzorvakagent.so (-Wl,-rpath) lets the loader find it. */
#ifndef ZVAPI_H
#define ZVAPI_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "ut_thread.h"
#include "zvagent_export.h"

ZVAGENT_BEGIN_DECLS

/* ---- Event ids ------------------------------------------------------------------------------- */

enum {
    ZVAPI_EVENT_CLASS_LOAD = 0,
    ZVAPI_EVENT_METHOD_ENTRY = 1,
    ZVAPI_EVENT_METHOD_EXIT = 2,
    ZVAPI_EVENT_LINE_EXECUTE = 3,
    ZVAPI_EVENT_PROGRAM_EXIT = 4,
    ZVAPI_EVENT_THREAD_START = 5,
    ZVAPI_EVENT_THREAD_END = 6,
    ZVAPI_EVENT_OBJECT_ALLOC = 7,
    ZVAPI_EVENT_OBJECT_FREE = 8,
    ZVAPI_EVENT_OBJECT_MOVE = 9,
    ZVAPI_EVENT_HEAP_DUMP = 10,
    ZVAPI_EVENT_GC_START = 11,
    ZVAPI_EVENT_GC_FINISH = 12,
    ZVAPI_EVENT_MONITOR_DUMP = 13,
    ZVAPI_EVENT_MONITOR_CONTENDED_ENTER = 14,
    ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED = 15,
    ZVAPI_EVENT_MONITOR_WAIT = 16,
    ZVAPI_EVENT_MONITOR_WAITED = 17,
    ZVAPI_EVENT_RESERVED_18 = 18, /* never sent */
    ZVAPI_EVENT_RESERVED_19 = 19, /* never sent */
    ZVAPI_EVENT_SNAPSHOT = 20,
    ZVAPI_EVENT_CLEAR_DATA = 21,
    ZVAPI_EVENT_CLEAR_HEAP_DATA = 22,
    ZVAPI_EVENT_ADD_FILTER = 23,
    ZVAPI_EVENT_RESERVED_24 = 24, /* never sent */
    ZVAPI_EVENT_PROGRAM_STOPPED = 25,
    ZVAPI_EVENT_PROGRAM_STARTED = 26,
    ZVAPI_EVENT_CLASS_LOAD_HOOK = 27,
    ZVAPI_EVENT_VM_INIT = 28,
    ZVAPI_EVENT_INSTRUMENTATION_READY = 29,
    ZVAPI_EVENT_VIEWER_CONNECTED = 30,
    ZVAPI_EVENT_INSTANCE_LIST = 31,
    ZVAPI_EVENT_HEAP_SET_CHECKPOINT = 32,
    ZVAPI_EVENT_HEAP_CLEAR_CHECKPOINT = 33,
    ZVAPI_EVENT_MEMORY_RECYCLING = 34,
    ZVAPI_EVENT_RECORD_DEAD_OBJECTS = 35,
    ZVAPI_EVENT_PAUSE_DEAD_OBJECTS = 36,
    ZVAPI_EVENT_COUNT = 37
};

/* ---- Function selector and instrumentation flag word ----------------------------------------- */

enum {
    ZVAPI_FUNCTION_NONE = 0,
    ZVAPI_FUNCTION_PROFILER = 1,
    ZVAPI_FUNCTION_COVERAGE = 2,
    ZVAPI_FUNCTION_THREADS = 4
};

#define ZVAPI_INSTR_KODEX_METHODS 0x001u /* method events from injected bytecode calls */
#define ZVAPI_INSTR_OFFER_CLASSES 0x002u /* loading classes are offered for rewriting */
#define ZVAPI_INSTR_WRAP_NATIVES 0x004u  /* classic VM: native methods are wrapped */
#define ZVAPI_INSTR_TIMING 0x008u        /* timing (performance) data */
#define ZVAPI_INSTR_HEAP 0x010u          /* heap data */
#define ZVAPI_INSTR_JVMPI_METHODS 0x020u /* method events from the profiler interface */
#define ZVAPI_INSTR_COVERAGE 0x040u      /* coverage data */
#define ZVAPI_INSTR_LINES 0x080u         /* line-level data */
#define ZVAPI_INSTR_THREADS 0x100u       /* thread analysis */
#define ZVAPI_INSTR_OBJECT_ENTRY 0x200u  /* entries carry the receiver; classes carry field lists */
#define ZVAPI_INSTR_INITIAL 0x007u       /* the word before any option is applied */

/* VM kinds, as AG_GetVM reports them (slot 1 of the client interface table). */
enum { ZVAPI_VM_NONE = 1, ZVAPI_VM_JDK11 = 2, ZVAPI_VM_JDK12 = 3 };

/* Method filter flags (ZVAPI_Method.filterFlags), set by clients. */
#define ZVAPI_METHOD_FILTERED 0x1 /* its callees are hidden */
#define ZVAPI_METHOD_EXCLUDED 0x2 /* no events at all */

/* ---- Records ----------------------------------------------------------------------------------- */

/* One per thread, created on the thread's first agent call, never freed. The counters belong to the
   suspension protocol and are guarded by susp_mutex. */
typedef struct ZVAPI_Thread_Local {
    int32_t active;       /* deliveries in progress on this thread plus its prevent marks */
    int32_t prevent;      /* prevent marks */
    int32_t filterDepth;  /* nesting depth inside a filtered method */
    int32_t announced;    /* 1 once the thread's start was delivered */
    int32_t* clientWords; /* one private word per possible client (ZVAPI_MAX_CLIENTS), zero at creation */
} ZVAPI_Thread_Local;

#define ZVAPI_MAX_CLIENTS 3

typedef struct ZVAPI_Thread {
    uintptr_t clientData; /* 0 at creation; free for the clients (wide enough for a pointer) */
    const char* name;     /* own copy */
    const char* groupName;
    const char* parentName;
    int32_t reserved;
    uintptr_t threadObject;   /* the VM's identifier of the thread object */
    UT_ThreadId nativeThread; /* 0 until known */
    UT_ThreadId suspendHandle;
    int32_t known; /* 1 when nativeThread is valid */
} ZVAPI_Thread;

typedef struct ZVAPI_Field {
    const char* name;
    uint8_t type; /* basic type code, as AG_SignatureToType gives it */
    const char* descriptor;
    uint16_t access;
    uintptr_t vmHandle; /* UINTPTR_MAX on JDK 1.2; the VM's field record on JDK 1.1 */
} ZVAPI_Field;

struct ZVAPI_Method;

/* Classes become known through class-load events (0), which the agent makes only while some client
   listens to them: a client that wants method records (in method-entry events, in the tables) must
   register ZVAPI_EVENT_CLASS_LOAD too, or every entry carries a null method. */
typedef struct ZVAPI_Class {
    uintptr_t clientData; /* 0 at creation */
    /* Pooled display name: the internal name with slashes (java/lang/String); an array's element name
       followed by one "[ ]" per dimension (int[ ][ ]); a name loaded twice is followed by a blank and
       its count in parentheses. */
    const char* name;
    const char* sourceName; /* pooled */
    uint16_t access;
    int32_t methodCount;
    int32_t state;                 /* 0 after each load */
    int16_t classNumber;           /* from AG_CreateClassID */
    struct ZVAPI_Method** methods; /* methodCount entries in class-file order */
    uint16_t interfaceCount;
    int32_t staticCount;
    ZVAPI_Field* statics;
    int32_t instanceCount;
    ZVAPI_Field* instances;
    int32_t reserved;
} ZVAPI_Class;

typedef struct ZVAPI_Method {
    uintptr_t clientData;   /* 0 at creation */
    const char* name;       /* pooled */
    const char* descriptor; /* pooled */
    ZVAPI_Class* owner;
    uint16_t access;
    int32_t methodNumber; /* from AG_CreateMethodID */
    int32_t filterFlags;  /* ZVAPI_METHOD_FILTERED, ZVAPI_METHOD_EXCLUDED */
    uintptr_t receiver;   /* object of the latest entry-with-object event */
    int32_t lineCount;    /* source lines spanned, 0 when none */
    int32_t firstLine;
    uint8_t* lineMap; /* one byte per spanned line, 1 where code starts; or null */
} ZVAPI_Method;

typedef struct ZVAPI_CallFrame {
    int32_t lineNumber;
    int32_t methodNumber;
} ZVAPI_CallFrame;

typedef struct ZVAPI_CallTrace {
    void* environment; /* the thread's JNIEnv*, or null for the calling thread */
    int32_t frameCount;
    ZVAPI_CallFrame* frames;
} ZVAPI_CallTrace;

/* Event 7: an allocated object. */
typedef struct ZVAPI_ObjectAlloc {
    ZVAPI_Class* klass; /* or null */
    void* environment;  /* JNIEnv* of the allocating thread */
    uintptr_t object;
    int32_t arrayKind; /* the profiler interface's is-array code */
    int32_t size;      /* bytes */
} ZVAPI_ObjectAlloc;

/* Event 9: an object moved by the collector. */
typedef struct ZVAPI_ObjectMove {
    int32_t oldArena;
    uintptr_t oldObject;
    int32_t newArena;
    uintptr_t newObject;
} ZVAPI_ObjectMove;

/* Event 10: a heap dump as the VM delivered it. */
typedef struct ZVAPI_HeapDump {
    const uint8_t* begin;
    const uint8_t* end;
    int32_t traceCount;
    void* traces;
} ZVAPI_HeapDump;

/* Event 27: one loading class. A client that rewrites the class stores bytes from allocate. */
typedef struct ZVAPI_ClassLoadHook {
    const uint8_t* classBytes;
    int32_t classLength;
    uint8_t* newBytes; /* in: classBytes; out: the bytes the VM is to use */
    int32_t newLength;
    int32_t spare;
    int32_t flags; /* 0 on JDK 1.1; 1 on JDK 1.2; 3 while ZVAPI_INSTR_OBJECT_ENTRY is set */
    struct ZVAPI_CachedClass* cachedClass; /* in: null; out (JDK 1.2): the client's cached record */
    void* (*allocate)(uint32_t size);
} ZVAPI_ClassLoadHook;

/* What a client learned from a class's bytes, handed over through the hook. Allocated by the client
   from the standard heap (with its texts); the agent frees it once the class's load event used it. */
typedef struct ZVAPI_CachedMethod {
    char* name;
    char* descriptor;
    int32_t lineCount; /* 0: no line data */
    int32_t firstLine;
    uint16_t unused;
    uint16_t access;
    uint8_t* lineMap; /* handed on to the method record */
} ZVAPI_CachedMethod;

typedef struct ZVAPI_CachedClass {
    char* name; /* as the VM reports it at class load */
    int32_t fieldFlagCount;
    uint16_t* fieldFlags; /* access flags in the order of the class's fields */
    int32_t methodCount;
    uint16_t unused;
    uint16_t access;
    ZVAPI_CachedMethod methods[]; /* methodCount entries */
} ZVAPI_CachedClass;

/* An event, built by the sender (usually on its stack) and valid during one delivery only. */
typedef struct ZVAPI_Event {
    int32_t id;
    ZVAPI_Thread_Local* threadLocal; /* filled by AG_DispatchEvent */
    union {
        struct {
            ZVAPI_Class* klass;
        } classLoad;
        struct {
            ZVAPI_Method* method;
        } methodEntry; /* method null when unknown */
        struct {
            uint32_t line;
        } lineExecute;
        struct {
            ZVAPI_Thread* thread;
        } threadStart;
        struct {
            ZVAPI_Thread* thread;
        } threadEnd;
        struct {
            ZVAPI_ObjectAlloc* alloc;
        } objectAlloc;
        struct {
            uintptr_t* object;
        } objectFree;
        struct {
            ZVAPI_ObjectMove* move;
        } objectMove;
        struct {
            ZVAPI_HeapDump* dump;
            const char* heapName;
        } heapDump;
        struct {
            const uint8_t* begin;
            const uint8_t* end;
        } monitorDump;
        struct {
            uintptr_t monitor;
        } monitorContendedEnter;
        struct {
            uintptr_t monitor;
        } monitorContendedEntered;
        struct {
            uintptr_t monitor;
            int64_t timeout;
        } monitorWait; /* time-out in milliseconds */
        struct {
            uintptr_t monitor;
            int64_t timeout;
        } monitorWaited;
        struct {
            const char* name;
        } snapshot; /* null: the clients' default */
        struct {
            const char* first;
            const char* second;
        } addFilter;
        struct {
            int32_t flags;
            int64_t time;
        } programStopped;
        struct {
            int32_t flags;
            int64_t time;
        } programStarted;
        struct {
            ZVAPI_ClassLoadHook* hook;
        } classLoadHook;
        struct {
            void* environment;
        } vmInit; /* JNIEnv* */
        struct {
            void* environment;
            void* holderClass;
        } instrumentationReady; /* JNIEnv*, jclass */
        struct {
            void* request;
        } instanceList; /* in: pointer to a 32-bit request kind; out: reply */
        struct {
            uint8_t first;
            uint8_t second;
        } memoryRecycling;
    } payload;
} ZVAPI_Event;

/* A client's dispatch function; the agent ORs the results of all clients for one event. */
typedef int32_t (*ZVAPI_DispatchFunction)(ZVAPI_Event* event);

/* ---- The client interface table (24 pointer-sized slots; a null slot is a missing service) ---- */

typedef struct ZVAPI_Interface {
    uintptr_t version;                              /* 0: 1 */
    uintptr_t vmKind;                               /* 1: ZVAPI_VM_JDK11 or ZVAPI_VM_JDK12 */
    int32_t (*freeMemory)(void);                    /* 2 */
    int32_t (*totalMemory)(void);                   /* 3 */
    void (*runGC)(void);                            /* 4 */
    void (*exitVM)(int32_t status);                 /* 5 */
    int32_t (*suspendThread)(ZVAPI_Thread* thread); /* 6 */
    int32_t (*resumeThread)(ZVAPI_Thread* thread);  /* 7 */
    int32_t (*createSystemThread)(char* name, int32_t priority, void (*fn)(void* arg)); /* 8 */
    int64_t (*currentThreadCpuTime)(void);                                              /* 9 */
    int32_t (*heapDump)(const char* name);                                              /* 10 */
    void (*callTrace)(ZVAPI_CallTrace* trace, int32_t depth);                           /* 11 */
    ZVAPI_CallTrace* (*completeCallTrace)(void* environment); /* 12: new record, caller frees */
    void (*monitorDump)(void);                                /* 13 */
    void (*enableGC)(void);                                   /* 14 */
    void (*disableGC)(void);                                  /* 15 */
    void* reserved[5];                                        /* 16 to 20 */
    void* (*getJNIEnv)(void);                                 /* 21: JNIEnv* of the calling thread */
    uintptr_t (*objectIdFromRef)(void* reference);            /* 22: jobject to object identifier */
    const char* (*getKODEXClass)(void);                       /* 23: class holding the AgentInfo natives */
} ZVAPI_Interface;

/* ---- Table records and iteration (the C++ classes are in zvtables.h) -------------------------- */

typedef struct AG_HashedThread AG_HashedThread;
typedef struct AG_HashedClass AG_HashedClass;
typedef struct AG_HashedMethod AG_HashedMethod;
typedef struct bucket_t bucket_t;
#ifdef __cplusplus
class content_t;
class hash_t;
#else
typedef struct content_t content_t;
typedef struct hash_t hash_t;
#endif

/* A position in a table walk: the chain and the bucket in it. */
typedef struct AG_Iterator {
    uint32_t bucketIndex;
    bucket_t* current;
} AG_Iterator;

/* The walk of AG_GetMethods, AG_GetClasses and AG_GetThreads; item is the ZVAPI_ record. One block:
   an iterator abandoned before the end is released with free(). Walk a table as
       for (ZVAPI_Iterator* it = AG_GetMethods(NULL); it != NULL; it = AG_GetMethods(it))
           use((ZVAPI_Method*)it->item);
   holding named lock 0 (UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK) and UT_UnLock) while other
   threads may still load classes or start threads. The last call frees the iterator and returns null. */
typedef struct ZVAPI_Iterator {
    void* item;
    AG_Iterator position;
} ZVAPI_Iterator;

/* ---- Exported data ---------------------------------------------------------------------------- */

ZVAGENT_EXPORT extern uint32_t InstrumentationState;
ZVAGENT_EXPORT extern int32_t force_jvmpi;
ZVAGENT_EXPORT extern int32_t vm_vendor; /* 1 Sun, 2 IBM, 0 other */
ZVAGENT_EXPORT extern const char* vm_vendor_str;
ZVAGENT_EXPORT extern int32_t using_old_vm;
ZVAGENT_EXPORT extern int32_t jdk11; /* 1 on JDK 1.1, 0 on JDK 1.2 */
ZVAGENT_EXPORT extern void* client_libs[ZVAPI_MAX_CLIENTS];
ZVAGENT_EXPORT extern int32_t num_client_libs;

/* Client table: row n belongs to client n; slots 0-36 event markers, 37 the name, 38 the dispatch
   function. Written during start-up only, read without locks afterwards. */
#define ZVAPI_CLIENT_SLOT_NAME 37
#define ZVAPI_CLIENT_SLOT_DISPATCH 38
#define ZVAPI_CLIENT_SLOTS 39
ZVAGENT_EXPORT extern void* client_dlls[ZVAPI_MAX_CLIENTS][ZVAPI_CLIENT_SLOTS];
ZVAGENT_EXPORT extern void** profiler_dll; /* row of the most recently registered client */
ZVAGENT_EXPORT extern ZVAPI_DispatchFunction EnterCallBack;
ZVAGENT_EXPORT extern ZVAPI_DispatchFunction ExitCallBack;

/* Suspension state, written under susp_mutex. A thread's own active count (ZVAPI_Thread_Local) is its
   own word: entering and leaving a delivery takes no lock while nobody suspends. numactive is the
   number of deliveries in other threads that a suspender is waiting for (0 otherwise). */
ZVAGENT_EXPORT extern uint32_t numactive;
ZVAGENT_EXPORT extern int32_t request_suspend;
ZVAGENT_EXPORT extern UT_RecursiveMutex susp_mutex;
ZVAGENT_EXPORT extern UT_Condition susp_cond;

/* Identity tables; writers hold named lock 0. */
ZVAGENT_EXPORT extern hash_t* methodTable;
ZVAGENT_EXPORT extern hash_t* classTable;
ZVAGENT_EXPORT extern hash_t* threadTable;
ZVAGENT_EXPORT extern hash_t* stringTable;
ZVAGENT_EXPORT extern hash_t* fieldTable;

/* Profiler-interface event table: JVMPI event number, mode, agent event id, flag mask. A row's event
   is enabled when its mode allows: always; or when the agent event is ZVAPI_JVMPI_NO_AGENT_EVENT or
   has a listener, and then unconditionally, or when all, any or none of the mask's bits are set. */
#define ZVAPI_JVMPI_EVENT_ROWS 21
enum {
    ZVAPI_JVMPI_ROW_EVENT = 0,
    ZVAPI_JVMPI_ROW_MODE = 1,
    ZVAPI_JVMPI_ROW_AGENT_EVENT = 2,
    ZVAPI_JVMPI_ROW_MASK = 3
};
enum {
    ZVAPI_JVMPI_MODE_ALWAYS = 1,
    ZVAPI_JVMPI_MODE_LISTENED = 2,
    ZVAPI_JVMPI_MODE_ALL_BITS = 3,
    ZVAPI_JVMPI_MODE_ANY_BIT = 4,
    ZVAPI_JVMPI_MODE_NO_BIT = 5
};
#define ZVAPI_JVMPI_NO_AGENT_EVENT (-1)
ZVAGENT_EXPORT extern int32_t jvmpi_events[ZVAPI_JVMPI_EVENT_ROWS][4];

/* The VM's identifier of the method whose code called an AgentInfo native, from its JNIEnv*. */
ZVAGENT_EXPORT extern uintptr_t (*GetMethodId)(void* environment);

/* ---- Start-up and options --------------------------------------------------------------------- */

ZVAGENT_EXPORT void AG_Initialize(const char* options, ZVAPI_Interface* table);
ZVAGENT_EXPORT int32_t parsearg(const char* word);                       /* 1 consumed, 0 for the clients */
ZVAGENT_EXPORT void AG_SetInstrumentation(uint32_t set, uint32_t clear); /* set | (old & ~clear) */
ZVAGENT_EXPORT uint32_t AG_GetInstrumentation(void);
ZVAGENT_EXPORT int32_t AG_GetZorvakFunction(void);
ZVAGENT_EXPORT const char* AG_GetProgramName(void);
ZVAGENT_EXPORT const char* AG_GetSnapshotDir(void);
ZVAGENT_EXPORT const char* AG_GetOutputFile(void);
ZVAGENT_EXPORT const char* AG_GetSocketValue(void);
ZVAGENT_EXPORT int32_t AG_GetVM(void);
ZVAGENT_EXPORT ZVAPI_Interface* AG_GetZVAPIInterface(void);

/* ---- Registry, dispatch and suspension -------------------------------------------------------- */

/* AG_RegisterEvent's answer to a bad argument. */
#define ZVAPI_BAD_MARKER ((void*)(intptr_t)-1)

/* Registration, during Zorvak_Initialize only (the table is read without locks afterwards).
   AG_RegisterDll returns the client number (0 to 2) or -1; the agent keeps its own copy of the name.
   AG_RegisterEvent asks for one event id: the marker is any non-null pointer the client likes (the
   agent only tests it for null; (void*)1 will do), and a null marker withdraws the interest. It returns
   the previous marker, or ZVAPI_BAD_MARKER for a bad client number or event id.
   Method entries and exits (events 1 and 2) go to one client only: the last that registered them.
   Line events (3) go to client 0 only, registered or not.
   The dispatch function is called on whichever Java thread caused the event, on several threads at once
   and re-entrantly on one thread, so it must be thread-safe and must not keep the event record. Its
   result is ORed with the other clients' results for the same event and handed to whoever dispatched it
   (AG_DispatchEvent's result); the agent itself ignores it, so return 0 unless an event says otherwise.
   The thread, class and method records an event points to are never freed. */
ZVAGENT_EXPORT int32_t AG_RegisterDll(const char* name, ZVAPI_DispatchFunction dispatch);
ZVAGENT_EXPORT void* AG_RegisterEvent(int32_t client, int32_t event, void* marker);
ZVAGENT_EXPORT int32_t AG_HasListener(int32_t event);
ZVAGENT_EXPORT int32_t AG_DispatchEvent(ZVAPI_Event* event);
ZVAGENT_EXPORT int32_t dispatchEvent(ZVAPI_Event* event, bool bracket);
ZVAGENT_EXPORT void AG_Suspend(void);
ZVAGENT_EXPORT void AG_Resume(void);
ZVAGENT_EXPORT void AG_PreventThreadSuspend(void);
ZVAGENT_EXPORT void AG_AllowThreadSuspend(void);
ZVAGENT_EXPORT void preventSuspend(void);
ZVAGENT_EXPORT void allowSuspend(void);
ZVAGENT_EXPORT void suspendActive(void); /* called with susp_mutex held */
ZVAGENT_EXPORT void initSuspendVars(void);
ZVAGENT_EXPORT ZVAPI_Thread_Local* AG_GetThreadLocalStorage(void);
ZVAGENT_EXPORT ZVAPI_Thread_Local* createThreadLocal(void);
ZVAGENT_EXPORT void AG_SetClientThreadLocal(int32_t client, int32_t value);
ZVAGENT_EXPORT int32_t AG_GetClientThreadLocal(int32_t client);

/* ---- Identity tables -------------------------------------------------------------------------- */

ZVAGENT_EXPORT AG_HashedThread* AG_AddHashedThread(AG_HashedThread* record);
ZVAGENT_EXPORT AG_HashedClass* AG_AddHashedClass(AG_HashedClass* record);
ZVAGENT_EXPORT AG_HashedMethod* AG_AddHashedMethod(AG_HashedMethod* record);
ZVAGENT_EXPORT content_t* AG_AddHashedField(content_t* record);
ZVAGENT_EXPORT AG_HashedThread* AG_GetHashedThread(uintptr_t key);
ZVAGENT_EXPORT AG_HashedClass* AG_GetHashedClass(uintptr_t key);
ZVAGENT_EXPORT AG_HashedMethod* AG_GetHashedMethod(uintptr_t key);
ZVAGENT_EXPORT content_t* AG_GetHashedField(uintptr_t key);
ZVAGENT_EXPORT AG_HashedThread* AG_RemoveHashedThread(uintptr_t key);
ZVAGENT_EXPORT AG_HashedClass* AG_RemoveHashedClass(uintptr_t key);
ZVAGENT_EXPORT AG_HashedMethod* AG_RemoveHashedMethod(uintptr_t key);
ZVAGENT_EXPORT int32_t AG_MoveObject(uintptr_t oldId, int32_t oldArena, uintptr_t newId, int32_t newArena);
ZVAGENT_EXPORT AG_HashedThread* AG_GetHashedThreadByID(UT_ThreadId nativeThread);
ZVAGENT_EXPORT AG_HashedClass* AG_GetHashedClassByID(int32_t classNumber);
ZVAGENT_EXPORT AG_HashedMethod* AG_GetHashedMethodByID(int32_t methodNumber);
ZVAGENT_EXPORT content_t* lookup(hash_t* table, uintptr_t key);
ZVAGENT_EXPORT int32_t getHashedClassesByNameCount(const char* name);
ZVAGENT_EXPORT const char* hashString(const char* text);
ZVAGENT_EXPORT int32_t AG_CreateMethodID(void);
ZVAGENT_EXPORT int32_t AG_CreateClassID(void);
ZVAGENT_EXPORT int32_t AG_GetClassID(void);

/* ---- Client services -------------------------------------------------------------------------- */

ZVAGENT_EXPORT ZVAPI_Iterator* AG_GetMethods(ZVAPI_Iterator* iterator);
ZVAGENT_EXPORT ZVAPI_Iterator* AG_GetClasses(ZVAPI_Iterator* iterator);
ZVAGENT_EXPORT ZVAPI_Iterator* AG_GetThreads(ZVAPI_Iterator* iterator);
ZVAGENT_EXPORT int32_t AG_Snapshot(const char* name);
ZVAGENT_EXPORT int32_t AG_HeapSnapshot(const char* name);
ZVAGENT_EXPORT void AG_ProgramStopped(int32_t flags, int64_t time);
ZVAGENT_EXPORT void AG_ProgramStarted(int32_t flags, int64_t time);
ZVAGENT_EXPORT void AG_AddFilter(const char* first, const char* second);
ZVAGENT_EXPORT void AG_ClearData(void);
ZVAGENT_EXPORT void AG_PrintCallTrace(void);

/* ---- Method numbers for rewritten code --------------------------------------------------------- */

/* The number that rewritten code passes to the numbered AgentInfo natives (methodEntryNumbered and its
   twins) for a method, asked for while the client rewrites the class, typically in the class-load hook
   (event 27), before the class exists in the VM. className is the internal name (slashes). Within one
   hook the same method gets the same number; a number asked for during a hook belongs to that hook's
   class loader, so two loaders' classes of one name get numbers of their own; one asked for outside a
   hook goes to the next class of that name to be reported. Once the class is reported (event 0), an
   entry through the number carries the method's record; before that, or for a method the class turns
   out not to have, it carries a null method. -1 for a null text or when every number is taken. */
ZVAGENT_EXPORT int32_t AG_ReserveMethodNumber(const char* className, const char* methodName,
                                              const char* descriptor);

/* ---- Class names and types -------------------------------------------------------------------- */

/* Pooled display name (see ZVAPI_Class.name): slashes, not dots, separate packages. */
ZVAGENT_EXPORT const char* AG_ZorvakClassName(const char* name);
ZVAGENT_EXPORT int32_t AG_ClassType(const char* name); /* ZVAPI_CLASS_SYSTEM | ZVAPI_CLASS_PROGRAM */
#define ZVAPI_CLASS_SYSTEM 0x1                         /* java/, sun/, javax/, com/sun/ */
#define ZVAPI_CLASS_PROGRAM 0x2                        /* the class named by the program-name option */
ZVAGENT_EXPORT int32_t AG_SignatureToType(char descriptorStart);

/* ---- What a client library provides ----------------------------------------------------------- */

/* Called once by the agent, on the VM's start-up thread, after every option was applied and before any
   event is dispatched. words is the null-terminated list of option words the agent did not consume
   (each "-zv_name=value,..."); the words live for the process. The client registers here with
   AG_RegisterDll and AG_RegisterEvent. The result is ignored. Defined by the client and exported with
   default visibility (the declaration carries it), so a client built with hidden visibility still
   exports it. */
__attribute__((visibility("default"))) int Zorvak_Initialize(char** words);

ZVAGENT_END_DECLS

#endif
