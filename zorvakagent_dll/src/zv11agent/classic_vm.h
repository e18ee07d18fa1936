// The instrumented classic VM as the adapter sees it: the service table it hands to AG11_Initialize
// and the few fields of its own records that the adapter reads. The records belong to the VM; the
// adapter only reads them, on the VM thread that reports them.
#ifndef ZV_CLASSIC_VM_H
#define ZV_CLASSIC_VM_H

#include <jni.h>

#include "zvapi.h"

// The VM's per-call-site frame: the method running in it.
struct ClassicFrame {
    uintptr_t method;  // the VM's method record
};

// A thread's execution environment. The JNI environment is embedded in it, so each finds the other.
struct ClassicExecEnv {
    ClassicFrame* currentFrame;  // the frame of the code that called a native
    uintptr_t threadObject;      // the VM's value for the thread's Java object
    JNIEnv jniEnv;
};

// A Java char[] as the VM holds it.
struct ClassicCharArray {
    int32_t length;
    const uint16_t* chars;
};

struct ClassicThreadGroup {
    const ClassicCharArray* name;  // may be null
    const ClassicThreadGroup* parent;
};

struct ClassicThreadObject {
    const ClassicCharArray* name;  // may be null
    const ClassicThreadGroup* group;
};

struct ClassicThread {
    const ClassicThreadObject* javaThread;  // may be null
    UT_ThreadId systemThread;               // 0 when the VM does not know it yet
};

struct ClassicLineEntry {
    uint32_t pc;
    uint32_t line;
};

struct ClassicMethod {
    const char* name;
    const char* signature;
    uint16_t access;
    const ClassicLineEntry* lineTable;  // null when the method has none
    int32_t lineTableLength;
};

struct ClassicField {
    const char* name;
    const char* signature;
    uint16_t access;
};

struct ClassicClass {
    const char* name;        // as the VM reports class names (java/lang/String)
    const char* sourceName;  // may be null
    uint16_t access;
    const ClassicMethod* methods;
    int32_t methodCount;
    const ClassicField* fields;
    int32_t fieldCount;
    uint16_t interfaceCount;
};

// What the VM reports with every monitor event.
struct ClassicMonitorInfo {
    uintptr_t monitor;  // the monitor's identifier (the table key)
    uintptr_t thread;   // the thread the event is about
    uintptr_t owner;    // 0: unowned
    int32_t entryCount;
};

// A call trace as the VM's services fill it: frames name the VM's method records.
struct ClassicCallFrame {
    int32_t lineNumber;
    uintptr_t method;
};

struct ClassicCallTrace {
    void* environment;  // JNIEnv* of the thread, or null for the calling thread
    int32_t frameCount;
    ClassicCallFrame* frames;
};

// The VM's service table: slots parallel to ZVAPI_Interface. The adapter copies 2, 3, 4, 8, 10, 14,
// 15 and 22 into the client interface table and calls 11, 12 and 20 itself.
struct ClassicVMInterface {
    uintptr_t version;
    uintptr_t reserved1;
    int32_t (*freeMemory)(void);   // 2
    int32_t (*totalMemory)(void);  // 3
    void (*runGC)(void);           // 4
    void* reserved5to7[3];
    int32_t (*createSystemThread)(char* name, int32_t priority, void (*fn)(void* arg));  // 8
    void* reserved9;
    int32_t (*heapDump)(const char* name);                      // 10
    void (*callTrace)(ClassicCallTrace* trace, int32_t depth);  // 11
    ClassicCallTrace* (*completeCallTrace)(void* environment);  // 12: malloc'd
    void* reserved13;
    void (*enableGC)(void);   // 14
    void (*disableGC)(void);  // 15
    void* reserved16to19[4];
    ClassicExecEnv* (*currentExecEnv)(void);  // 20
    void* reserved21;
    uintptr_t (*objectIdFromRef)(void* reference);  // 22
    void* reserved23;
};

#endif
