// The JDK 1.2 client interface table: services built on JVMPI and JNI for the clients and the
// controller. Each runs on the caller's thread; the JavaVM handle and the stashed environment are read
// under named lock 0, since shut-down clears the handle.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "holder_setup.h"
#include "jvmpi_adapter.h"
#include "thread_control.h"
#include "ut_error.h"
#include "zorvak_lock.h"
#include "zvtables.h"

namespace {

constexpr int32_t kFirstCompleteDepth = 1000;

// Threads of this VM are keyed by their JNIEnv; the VM stops them itself when it offers to.
int32_t throughVm(ZVAPI_Thread* thread, jint (*control)(JNIEnv*), const char* what) {
    auto* env = reinterpret_cast<JNIEnv*>(agentRecord(thread)->vmid);
    jint result = control(env);
    if (result == JVMPI_NOT_AVAILABLE) return -1;
    if (result == JVMPI_SUCCESS) return 1;
    char message[64];
    std::snprintf(message, sizeof message, "%s of thread %lx failed", what,
                  static_cast<unsigned long>(thread->suspendHandle));
    errno = EPERM;  // the VM refused; it names no system error
    UT_ErrorHandler(message);
    return 0;
}

int32_t suspendThroughVm(ZVAPI_Thread* thread) {
    return throughVm(thread, jvmpi_interface->SuspendThread, "Suspension");
}
int32_t resumeThroughVm(ZVAPI_Thread* thread) {
    return throughVm(thread, jvmpi_interface->ResumeThread, "Resumption");
}

void* currentEnv() {
    ZorvakLock hold;
    if (stashed_env != nullptr) return stashed_env;
    if (loadedvm == nullptr) return nullptr;
    JNIEnv* env = nullptr;
    JavaVMAttachArgs args{JNI_VERSION_1_2, nullptr, nullptr};
    if (loadedvm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    return env;
}

// Runtime.getRuntime().<method>() as a long; 0 when any step fails (its exception is cleared). Every
// call that can throw is checked before the next JNI call.
jlong runtimeMemory(const char* method) {
    auto* env = static_cast<JNIEnv*>(currentEnv());
    if (env == nullptr) return 0;
    auto failed = [env] {
        if (!env->ExceptionCheck()) return false;
        env->ExceptionClear();
        return true;
    };
    jlong result = 0;
    jclass runtime = env->FindClass("java/lang/Runtime");
    if (failed() || runtime == nullptr) return 0;
    jmethodID get = env->GetStaticMethodID(runtime, "getRuntime", "()Ljava/lang/Runtime;");
    jobject instance = nullptr;
    if (!failed() && get != nullptr) instance = env->CallStaticObjectMethod(runtime, get);
    if (!failed() && instance != nullptr) {
        jmethodID query = env->GetMethodID(runtime, method, "()J");
        if (!failed() && query != nullptr) {
            result = env->CallLongMethod(instance, query);
            if (failed()) result = 0;
        }
    }
    if (instance != nullptr) env->DeleteLocalRef(instance);
    env->DeleteLocalRef(runtime);
    return result;
}

int32_t freeMemory() {
    return static_cast<int32_t>(runtimeMemory("freeMemory"));
}
int32_t totalMemory() {
    return static_cast<int32_t>(runtimeMemory("totalMemory"));
}

int32_t methodNumberOf(jmethodID method) {
    AG_HashedMethod* record = AG_GetHashedMethod(reinterpret_cast<uintptr_t>(method));
    return record != nullptr ? record->methodNumber : 0;
}

// Asks the VM for up to depth frames of env into out (depth entries); returns the frames written.
int32_t fetchFrames(JNIEnv* env, int32_t depth, ZVAPI_CallFrame* out) {
    if (env == nullptr || depth <= 0 || out == nullptr) return 0;
    auto* frames =
        static_cast<JVMPI_CallFrame*>(std::calloc(static_cast<size_t>(depth), sizeof(JVMPI_CallFrame)));
    if (frames == nullptr) return 0;
    JVMPI_CallTrace trace{env, 0, frames};
    jvmpi_interface->GetCallTrace(&trace, depth);
    int32_t count = trace.num_frames < 0 ? 0 : (trace.num_frames > depth ? depth : trace.num_frames);
    for (int32_t i = 0; i < count; ++i) {
        out[i].lineNumber = frames[i].lineno;
        out[i].methodNumber = methodNumberOf(frames[i].method_id);
    }
    std::free(frames);
    return count;
}

void callTrace(ZVAPI_CallTrace* trace, int32_t depth) {
    if (trace == nullptr) return;
    auto* env = static_cast<JNIEnv*>(trace->environment != nullptr ? trace->environment : currentEnv());
    trace->frameCount = fetchFrames(env, depth, trace->frames);
}

// One block: the record followed by exactly its frames, so free() of the record releases it all.
ZVAPI_CallTrace* completeCallTrace(void* environment) {
    auto* env = static_cast<JNIEnv*>(environment != nullptr ? environment : currentEnv());
    int32_t depth = kFirstCompleteDepth;
    ZVAPI_CallFrame* frames = nullptr;
    int32_t count = 0;
    for (;;) {
        auto* grown = static_cast<ZVAPI_CallFrame*>(
            std::realloc(frames, sizeof(ZVAPI_CallFrame) * static_cast<size_t>(depth)));
        if (grown == nullptr) break;
        frames = grown;
        count = fetchFrames(env, depth, frames);
        if (count < depth || depth > INT32_MAX / 2) break;
        depth *= 2;
    }
    auto* record = static_cast<ZVAPI_CallTrace*>(
        std::malloc(sizeof(ZVAPI_CallTrace) + sizeof(ZVAPI_CallFrame) * static_cast<size_t>(count)));
    if (record != nullptr) {
        record->environment = environment;
        record->frameCount = count;
        record->frames = reinterpret_cast<ZVAPI_CallFrame*>(record + 1);
        if (count > 0)
            std::memcpy(record->frames, frames, sizeof(ZVAPI_CallFrame) * static_cast<size_t>(count));
    }
    std::free(frames);
    return record;
}

int32_t heapDump(const char* name) {
    last_heap_name = name;
    JVMPI_HeapDumpArg arg{JVMPI_DUMP_LEVEL_1};
    return jvmpi_interface->RequestEvent(JVMPI_EVENT_HEAP_DUMP, &arg) == JVMPI_SUCCESS ? 1 : 0;
}

void monitorDump() {
    jvmpi_interface->RequestEvent(JVMPI_EVENT_MONITOR_DUMP, nullptr);
}

// The classic VM's handles: the reference points to a handle, the handle to the object.
uintptr_t classicObjectId(void* reference) {
    if (reference == nullptr) return 0;
    return **static_cast<uintptr_t**>(reference);
}

// The collector must not move the object between the reference and its identifier.
uintptr_t jvmpiObjectId(void* reference) {
    if (reference == nullptr) return 0;
    jvmpi_interface->DisableGC();
    jobjectID id = jvmpi_interface->jobject2jobjectID(static_cast<jobject>(reference));
    jvmpi_interface->EnableGC();
    return reinterpret_cast<uintptr_t>(id);
}

void* jniEnv() {
    return currentEnv();
}

}  // namespace

void fillClientInterface(ZVAPI_Interface* table, JVMPI_Interface* jvmpi) {
    *table = ZVAPI_Interface{};
    table->version = 1;
    table->vmKind = ZVAPI_VM_JDK12;
    table->freeMemory = freeMemory;
    table->totalMemory = totalMemory;
    table->runGC = jvmpi->RunGC;
    table->exitVM = jvmpi->ProfilerExit;
    table->suspendThread = suspendClientThread;
    table->resumeThread = resumeClientThread;
    if (jvmpi->SuspendThread != nullptr && jvmpi->ResumeThread != nullptr) {
        vm_suspend_thread = suspendThroughVm;
        vm_resume_thread = resumeThroughVm;
    }
    table->createSystemThread = jvmpi->CreateSystemThread;
    table->currentThreadCpuTime = jvmpi->GetCurrentThreadCpuTime;
    table->heapDump = heapDump;
    table->callTrace = callTrace;
    table->completeCallTrace = completeCallTrace;
    table->monitorDump = monitorDump;
    table->enableGC = jvmpi->EnableGC;
    table->disableGC = jvmpi->DisableGC;
    table->getJNIEnv = jniEnv;
    table->objectIdFromRef = classicObjectId;
    table->getKODEXClass = holderClassName;
}

void useJvmpiObjectIds(ZVAPI_Interface* table) {
    table->objectIdFromRef = jvmpiObjectId;
}
