// The AgentInfo natives that rewritten classes call on method entry and exit and on executed lines.
// The hottest code of the agent: one thread-local look-up, one method look-up (entry only), the
// delivery bracket and one indirect call; nothing is allocated and no lock is taken while nobody
// suspends. Without a callback they return before the bracket. The numbered entries take the method's
// number as their argument (method_numbers.h) and need no look-up of the calling frame.
#include "agentinfo_natives.h"

#include <jni.h>

#include "client_registry.h"
#include "method_numbers.h"
#include "suspension.h"
#include "thread_local_record.h"
#include "zvtables.h"

uintptr_t (*GetMethodId)(void* environment) = nullptr;

namespace {

inline ZVAPI_Method* callingMethod(JNIEnv* env) {
    uintptr_t (*methodId)(void*) = GetMethodId;
    if (methodId == nullptr) return nullptr;
    return clientPart(AG_GetHashedMethod(methodId(env)));
}

inline void deliver(ZVAPI_DispatchFunction callback, ZVAPI_Event* event) {
    enterDeliveryBracket(event->threadLocal);
    callback(event);
    leaveDeliveryBracket(event->threadLocal);
}

// method() names the entered method; it is called only when a client listens.
template <typename Method>
inline void entryEvent(ZVAPI_Thread_Local* self, Method method) {
    ZVAPI_DispatchFunction callback = EnterCallBack;
    if (callback == nullptr) return;
    ZVAPI_Event event;
    event.id = ZVAPI_EVENT_METHOD_ENTRY;
    event.threadLocal = self;
    event.payload.methodEntry.method = method();
    deliver(callback, &event);
}

// The entered method: the calling frame's, or the one a number names.
inline auto callerOf(JNIEnv* env) {
    return [env] { return callingMethod(env); };
}
inline auto numbered(jint number) {
    return [number] { return numberedMethod(number); };
}

inline void exitEvent(ZVAPI_Thread_Local* self) {
    ZVAPI_DispatchFunction callback = ExitCallBack;
    if (callback == nullptr) return;
    ZVAPI_Event event;
    event.id = ZVAPI_EVENT_METHOD_EXIT;
    event.threadLocal = self;
    deliver(callback, &event);
}

// Inside a filtered method the owning client has raised the depth to 1; nested calls only count.
template <typename Method>
inline void filteredEntry(Method method) {
    ZVAPI_Thread_Local* self = currentThreadLocal();
    if (self->filterDepth != 0) {
        ++self->filterDepth;
        return;
    }
    entryEvent(self, method);
}

inline void filteredExit() {
    ZVAPI_Thread_Local* self = currentThreadLocal();
    if (static_cast<uint32_t>(self->filterDepth) > 1) {
        --self->filterDepth;
        return;
    }
    exitEvent(self);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(JNIEnv* env, jclass) {
    entryEvent(currentThreadLocal(), callerOf(env));
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNative(JNIEnv* env, jclass) {
    entryEvent(currentThreadLocal(), callerOf(env));
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(JNIEnv*, jclass) {
    exitEvent(currentThreadLocal());
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNative(JNIEnv*, jclass) {
    exitEvent(currentThreadLocal());
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFiltered(JNIEnv* env, jclass) {
    filteredEntry(callerOf(env));
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFiltered(JNIEnv* env,
                                                                                         jclass) {
    filteredEntry(callerOf(env));
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitFiltered(JNIEnv*, jclass) {
    filteredExit();
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExitNativeFiltered(JNIEnv*, jclass) {
    filteredExit();
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(JNIEnv*, jclass,
                                                                                   jint number) {
    entryEvent(currentThreadLocal(), numbered(number));
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeNumbered(JNIEnv*, jclass,
                                                                                         jint number) {
    entryEvent(currentThreadLocal(), numbered(number));
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryFilteredNumbered(JNIEnv*, jclass,
                                                                                           jint number) {
    filteredEntry(numbered(number));
}

JNIEXPORT void JNICALL
Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNativeFilteredNumbered(JNIEnv*, jclass, jint number) {
    filteredEntry(numbered(number));
}

// Goes to client 0 whether or not it registered event 3; with no client at all there is no one to tell.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_lineExecute(JNIEnv*, jclass, jint line) {
    if (numclients == 0) return;
    ZVAPI_DispatchFunction callback = clientDispatch(0);
    if (callback == nullptr) return;
    ZVAPI_Event event;
    event.id = ZVAPI_EVENT_LINE_EXECUTE;
    event.threadLocal = currentThreadLocal();
    event.payload.lineExecute.line = static_cast<uint32_t>(line) & 0xFFFFu;
    deliver(callback, &event);
}

}  // extern "C"

#define ZV_NATIVE(name, descriptor)                                                  \
    {                                                                                \
        const_cast<char*>(#name), const_cast<char*>(descriptor),                     \
            reinterpret_cast<void*>(&Java_com_vdx_zorvak_agentinfo_AgentInfo_##name) \
    }

const JNINativeMethod kAgentInfoNatives[kAgentInfoNativeCount] = {
    ZV_NATIVE(methodEntry, "()V"),
    ZV_NATIVE(methodExit, "()V"),
    ZV_NATIVE(methodEntryNative, "()V"),
    ZV_NATIVE(methodExitNative, "()V"),
    ZV_NATIVE(methodEntryFiltered, "()V"),
    ZV_NATIVE(methodExitFiltered, "()V"),
    ZV_NATIVE(methodEntryNativeFiltered, "()V"),
    ZV_NATIVE(methodExitNativeFiltered, "()V"),
    ZV_NATIVE(lineExecute, "(I)V"),
    ZV_NATIVE(methodEntryNumbered, "(I)V"),
    ZV_NATIVE(methodEntryNativeNumbered, "(I)V"),
    ZV_NATIVE(methodEntryFilteredNumbered, "(I)V"),
    ZV_NATIVE(methodEntryNativeFilteredNumbered, "(I)V"),
};

#undef ZV_NATIVE
