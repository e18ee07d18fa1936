// A stand-in for the instrumented classic VM: its service table, one execution environment per thread
// (with a JNI function table that answers the holder set-up) and builders for the VM records that the
// adapter reads. Test-only; each thread's environment lives as long as the thread.
#ifndef ZV_TESTS_SIMULATED_VM_H
#define ZV_TESTS_SIMULATED_VM_H

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "classic_adapter.h"

namespace simvm {

// What the JNI side of the VM was asked during holder set-up.
struct JniLog {
    std::string foundClass;
    int registeredNatives = -1;
    std::string staticField;
    int flagSet = 0;
};
inline JniLog jniLog;

inline jclass JNICALL findClass(JNIEnv*, const char* name) {
    jniLog.foundClass = name;
    return reinterpret_cast<jclass>(0x5150);
}
inline jint JNICALL registerNatives(JNIEnv*, jclass, const JNINativeMethod*, jint count) {
    jniLog.registeredNatives = count;
    return JNI_OK;
}
inline jfieldID JNICALL getStaticFieldID(JNIEnv*, jclass, const char* name, const char* sig) {
    jniLog.staticField = std::string(name) + ":" + sig;
    return reinterpret_cast<jfieldID>(0x77);
}
inline void JNICALL setStaticBooleanField(JNIEnv*, jclass, jfieldID, jboolean value) {
    jniLog.flagSet = value;
}

inline const JNINativeInterface_* jniFunctions() {
    static JNINativeInterface_ table = [] {
        JNINativeInterface_ t;
        memset(&t, 0, sizeof t);
        t.FindClass = findClass;
        t.RegisterNatives = registerNatives;
        t.GetStaticFieldID = getStaticFieldID;
        t.SetStaticBooleanField = setStaticBooleanField;
        return t;
    }();
    return &table;
}

// The calling thread's execution environment.
inline ClassicExecEnv* execEnv() {
    thread_local ClassicExecEnv ee = [] {
        ClassicExecEnv e{};
        e.jniEnv.functions = jniFunctions();
        return e;
    }();
    return &ee;
}

inline int32_t freeMemory() {
    return 1234;
}
inline int32_t totalMemory() {
    return 5678;
}

// The frames the call-trace services report: (line, VM method record).
inline std::vector<ClassicCallFrame> traceFrames;
inline void callTrace(ClassicCallTrace* trace, int32_t depth) {
    int32_t n = 0;
    for (const ClassicCallFrame& f : traceFrames) {
        if (n == depth) break;
        trace->frames[n++] = f;
    }
    trace->frameCount = n;
}

// The complete trace: a new record with new frames, as the VM hands it over.
inline ClassicCallTrace* completeCallTrace(void* environment) {
    auto* trace = static_cast<ClassicCallTrace*>(malloc(sizeof(ClassicCallTrace)));
    trace->environment = environment;
    trace->frameCount = static_cast<int32_t>(traceFrames.size());
    trace->frames = static_cast<ClassicCallFrame*>(malloc(traceFrames.size() * sizeof(ClassicCallFrame) + 1));
    for (size_t i = 0; i < traceFrames.size(); i++) trace->frames[i] = traceFrames[i];
    return trace;
}

inline ClassicVMInterface* services() {
    static ClassicVMInterface vm = [] {
        ClassicVMInterface v{};
        v.version = 1;
        v.freeMemory = freeMemory;
        v.totalMemory = totalMemory;
        v.callTrace = callTrace;
        v.completeCallTrace = completeCallTrace;
        v.currentExecEnv = execEnv;
        return v;
    }();
    return &vm;
}

// A Java char[] for text, kept alive by the caller.
struct Chars {
    std::vector<uint16_t> chars;
    ClassicCharArray array;
    explicit Chars(const std::u16string& text) : chars(text.begin(), text.end()) {
        array = ClassicCharArray{static_cast<int32_t>(chars.size()), chars.data()};
    }
};

}  // namespace simvm

#endif
