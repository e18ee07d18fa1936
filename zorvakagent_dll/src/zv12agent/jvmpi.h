/* The profiler interface the adapter is written against: its interface table, event record, event
 * numbers, versions, return codes and the records events carry. Our own definitions; on this machine the
 * table is served by the provider over JVMTI (src/jvmti). Plain data, no state, compiles as C and C++.
 * Identifiers are pointer-sized: an object or class identifier is an opaque word, never a pointer to read.
 */
#ifndef ZV_JVMPI_H
#define ZV_JVMPI_H

#include <jni.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Versions a GetEnv call can ask for. 1.1 adds nothing to the layout; it tells the adapter that the VM
 * is one whose frame layout and identifiers the HotSpot path expects. */
#define JVMPI_VERSION_1 ((jint)0x10000001)
#define JVMPI_VERSION_1_1 ((jint)0x10000002)

/* Return codes of the table's functions. */
#define JVMPI_SUCCESS ((jint)0)
#define JVMPI_NOT_AVAILABLE ((jint)1)
#define JVMPI_FAIL ((jint)-1)

/* Event numbers. A requested event (RequestEvent) arrives with JVMPI_REQUESTED_EVENT added. */
#define JVMPI_EVENT_METHOD_ENTRY ((jint)1)
#define JVMPI_EVENT_METHOD_ENTRY2 ((jint)2) /* with the receiver */
#define JVMPI_EVENT_METHOD_EXIT ((jint)3)
#define JVMPI_EVENT_OBJECT_ALLOC ((jint)4)
#define JVMPI_EVENT_OBJECT_FREE ((jint)5)
#define JVMPI_EVENT_OBJECT_MOVE ((jint)6)
#define JVMPI_EVENT_THREAD_START ((jint)33)
#define JVMPI_EVENT_THREAD_END ((jint)34)
#define JVMPI_EVENT_CLASS_LOAD_HOOK ((jint)35)
#define JVMPI_EVENT_HEAP_DUMP ((jint)37)
#define JVMPI_EVENT_CLASS_LOAD ((jint)42)
#define JVMPI_EVENT_JVM_INIT_DONE ((jint)46)
#define JVMPI_EVENT_JVM_SHUT_DOWN ((jint)47)
#define JVMPI_EVENT_ARENA_DELETE ((jint)49)
#define JVMPI_EVENT_MONITOR_CONTENDED_ENTER ((jint)54)
#define JVMPI_EVENT_MONITOR_CONTENDED_ENTERED ((jint)55)
#define JVMPI_EVENT_MONITOR_WAIT ((jint)57)
#define JVMPI_EVENT_MONITOR_WAITED ((jint)58)
#define JVMPI_EVENT_MONITOR_DUMP ((jint)59)
#define JVMPI_EVENT_GC_START ((jint)60)
#define JVMPI_EVENT_GC_FINISH ((jint)61)
#define JVMPI_REQUESTED_EVENT ((jint)0x10000000)

/* Heap-dump levels (RequestEvent of JVMPI_EVENT_HEAP_DUMP takes a JVMPI_HeapDumpArg*). */
#define JVMPI_DUMP_LEVEL_0 ((jint)0) /* object records only */
#define JVMPI_DUMP_LEVEL_1 ((jint)1) /* object and reference records */
#define JVMPI_DUMP_LEVEL_2 ((jint)2) /* as level 1 on this provider */

/* Element kinds of an allocated object (obj_alloc.is_array); the primitive codes are the basic types. */
#define JVMPI_NORMAL_OBJECT ((jint)0)
#define JVMPI_CLASS ((jint)2) /* array of references */
#define JVMPI_BOOLEAN ((jint)4)
#define JVMPI_CHAR ((jint)5)
#define JVMPI_FLOAT ((jint)6)
#define JVMPI_DOUBLE ((jint)7)
#define JVMPI_BYTE ((jint)8)
#define JVMPI_SHORT ((jint)9)
#define JVMPI_INT ((jint)10)
#define JVMPI_LONG ((jint)11)

/* Line number of a frame or method without line data. */
#define JVMPI_NO_LINE ((jint)-1)

/* Priorities of CreateSystemThread (the Java thread priorities). */
#define JVMPI_MINIMUM_PRIORITY ((jint)1)
#define JVMPI_NORMAL_PRIORITY ((jint)5)
#define JVMPI_MAXIMUM_PRIORITY ((jint)10)

/* Monitor-dump record types. */
#define JVMPI_MONITOR_JAVA 1

/* Opaque identifiers. An object id is stable for the object's life (it never moves on this provider). */
typedef struct zv_jobjectID_* jobjectID;

typedef struct {
    jint lineno; /* JVMPI_NO_LINE when unknown or native */
    jmethodID method_id;
} JVMPI_CallFrame;

typedef struct {
    JNIEnv* env_id;          /* the thread whose stack is walked */
    jint num_frames;         /* out: frames written, at most the depth asked for */
    JVMPI_CallFrame* frames; /* caller's array, innermost frame first */
} JVMPI_CallTrace;

typedef struct {
    const char* field_name;
    const char* field_signature;
} JVMPI_Field;

typedef struct {
    const char* method_name;
    const char* method_signature;
    jint start_lineno; /* smallest line of the method's line table; JVMPI_NO_LINE without one */
    jint end_lineno;   /* largest line; JVMPI_NO_LINE without one */
    jmethodID method_id;
} JVMPI_Method;

typedef struct {
    jint heap_dump_level;
} JVMPI_HeapDumpArg;

/* Heap-dump bytes (event 37): a sequence of records, all values big-endian.
 *   object record:    u1 JVMPI_HEAP_OBJECT, u8 object id, u8 class id (0 for none), u8 size in bytes
 *   reference record: u1 JVMPI_HEAP_REFERENCE, u8 referrer id (0 for a root), u8 referee id
 * Every object in the heap (unreachable ones not yet collected included) has one object record; reference
 * records follow all object records (level 1 and up). Ids are those the events carry (tags).
 */
#define JVMPI_HEAP_OBJECT 1
#define JVMPI_HEAP_REFERENCE 2

/* Monitor-dump bytes (event 59): one record per Java monitor that is owned or has threads on either list,
 * all values 32-bit big-endian: u1 JVMPI_MONITOR_JAVA, monitor object id, owner thread id (0: none),
 * entry count, n contending threads, n thread ids, m waiting threads, m thread ids. A thread id here is
 * the thread's object id (thread_start.thread_id), as the record has 32 bits and JNIEnv* has 64.
 */

/* The event record. It lives on the provider's stack for one NotifyEvent call; texts and arrays it
 * points to are valid only for that call. */
typedef struct {
    jint event_type; /* event number, plus JVMPI_REQUESTED_EVENT when requested */
    JNIEnv* env_id;  /* the thread the event happens on; NULL for collector and object-free events */
    union {
        struct {                    /* 35 */
            const char* class_name; /* internal form (java/lang/String); may be NULL */
            unsigned char* class_data;
            jint class_data_len;
            unsigned char* new_class_data; /* out: from malloc_f, or left NULL for no change */
            jint new_class_data_len;
            void* (*malloc_f)(unsigned int);
            jobjectID loader_id; /* our extension: the defining loader, NULL for the boot loader */
        } class_load_hook;
        struct {                     /* 42 */
            const char* class_name;  /* internal form, slashes: java/lang/String */
            const char* source_name; /* NULL when the class has none */
            jint num_interfaces;
            jint num_methods;
            JVMPI_Method* methods;
            jint num_static_fields;
            JVMPI_Field* statics;
            jint num_instance_fields;
            JVMPI_Field* instances;
            jobjectID class_id;
            jobjectID loader_id; /* our extension: the defining loader, NULL for the boot loader */
        } class_load;
        struct { /* 1, 3 */
            jmethodID method_id;
        } method;
        struct { /* 2 */
            jmethodID method_id;
            jobjectID obj_id; /* NULL for a static method */
        } method_entry2;
        struct { /* 4 */
            jint arena_id;
            jobjectID class_id; /* the class; for an array of references its element class; NULL for others */
            jint is_array;      /* JVMPI_NORMAL_OBJECT, JVMPI_CLASS or a primitive code */
            jint size;
            jobjectID obj_id;
        } obj_alloc;
        struct { /* 5 */
            jobjectID obj_id;
        } obj_free;
        struct { /* 6 */
            jint arena_id;
            jobjectID obj_id;
            jint new_arena_id;
            jobjectID new_obj_id;
        } obj_move;
        struct { /* 49 */
            jint arena_id;
        } delete_arena;
        struct { /* 33, 34 (34 fills only the event's env_id) */
            const char* thread_name;
            const char* group_name;
            const char* parent_name; /* the name of the group's parent group */
            jobjectID thread_id;     /* the Thread object */
            JNIEnv* thread_env_id;   /* the new thread */
        } thread_start;
        struct { /* 54, 55 */
            jobjectID object;
        } monitor;
        struct { /* 57, 58 */
            jobjectID object;
            jlong timeout; /* milliseconds, 0 for none */
        } monitor_wait;
        struct { /* 61; all 0 over JVMTI, which reports no heap figures to a collector callback */
            jlong used_objects;
            jlong used_object_space;
            jlong total_object_space;
        } gc_info;
        struct { /* 37 */
            jint dump_level;
            char* begin;
            char* end;
            jint num_traces;
            JVMPI_CallTrace* traces;
        } heap_dump;
        struct { /* 59 */
            char* begin;
            char* end;
            jint num_traces;
            JVMPI_CallTrace* traces;
            jint* threads_status;
        } monitor_dump;
    } u;
} JVMPI_Event;

/* The interface table. Every slot is pointer-sized (the version word is padded to one), so "word n"
 * of the table is slot n: JVMPI_InterfaceWord reads it. The pre-release check of the adapter reads
 * words 25 to 27, the three object-identity services, which the provider defines side by side.
 * Slots 17 to 24 are reserved and NULL on this provider. */
typedef struct JVMPI_Interface {
    jint version;
    void (*NotifyEvent)(JVMPI_Event* event); /* set by the profiler */
    jint (*EnableEvent)(jint event_type, void* arg);
    jint (*DisableEvent)(jint event_type, void* arg);
    jint (*RequestEvent)(jint event_type, void* arg);
    void (*GetCallTrace)(JVMPI_CallTrace* trace,
                         jint depth);       /* trace->env_id: the calling or an announced thread */
    jlong (*GetCurrentThreadCpuTime)(void); /* nanoseconds */
    void (*RunGC)(void);
    void (*DisableGC)(
        void); /* over JVMTI: only counted; ids are tags, which stay valid through a collection */
    void (*EnableGC)(void);
    /* A daemon VM thread running f with its own JNIEnv* as the argument; JNI_OK or JNI_ERR. */
    jint (*CreateSystemThread)(char* name, jint priority, void (*f)(void*));
    void (*ProfilerExit)(jint exit_code);
    jobjectID (*GetThreadObject)(JNIEnv* env);
    /* Our extension: takes now, while the VM loads, whatever the event needs that the VM grants only
     * then, so that the event can still be enabled after start-up. JVMPI_SUCCESS, or
     * JVMPI_NOT_AVAILABLE when the event cannot be had. Enabling an event takes the same itself. */
    jint (*ReserveEvent)(jint event_type); /* slot 13 */
    /* Stop and restart the thread of the given JNIEnv, as the VM does it (the call returns once the
     * thread is stopped; a thread may stop itself). JVMPI_SUCCESS; JVMPI_NOT_AVAILABLE when the VM does
     * not know the thread (never announced, or ended); JVMPI_FAIL when it refused (already suspended,
     * not suspended). */
    jint (*SuspendThread)(JNIEnv* env); /* slot 14 */
    jint (*ResumeThread)(JNIEnv* env);  /* slot 15 */
    /* Our extension: the method whose code called the native now running on env's thread (the frame
     * below it), or NULL. */
    jmethodID (*GetCallerMethod)(JNIEnv* env);     /* slot 16 */
    void* reserved_17[8];                          /* slots 17 to 24 */
    jobjectID (*GetMethodClass)(jmethodID method); /* slot 25 */
    jobject (*jobjectID2jobject)(jobjectID id);    /* slot 26: a local reference, or NULL */
    jobjectID (*jobject2jobjectID)(jobject ref);   /* slot 27 */
} JVMPI_Interface;

#ifdef __cplusplus
#define ZV_JVMPI_STATIC_ASSERT static_assert
#else
#define ZV_JVMPI_STATIC_ASSERT _Static_assert
#endif
ZV_JVMPI_STATIC_ASSERT(offsetof(JVMPI_Interface, GetMethodClass) == 25 * sizeof(void*), "slot 25");
ZV_JVMPI_STATIC_ASSERT(offsetof(JVMPI_Interface, jobject2jobjectID) == 27 * sizeof(void*), "slot 27");
#undef ZV_JVMPI_STATIC_ASSERT

/* Slot n of the table as an unsigned word (n >= 1; slot 0 holds the padded version). */
static inline uintptr_t JVMPI_InterfaceWord(const JVMPI_Interface* table, int n) {
    uintptr_t word;
    memcpy(&word, (const char*)table + (size_t)n * sizeof(void*), sizeof word);
    return word;
}

#ifdef __cplusplus
}
#endif

#endif
