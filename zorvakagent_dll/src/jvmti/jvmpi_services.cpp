/*
 * Implements the JVMPI table as free functions that fetch the single provider and either forward
 * to it or call JVMTI and JNI directly. Objects cross this interface as tags cast to jobjectID, so
 * local references obtained on the way are released here, except the one ObjectFromId gives its
 * caller. Functions that need JNI first ask for the calling thread's environment and give up, or
 * in ProfilerExit's case take a shorter way, when the thread is not attached.
 */
#include "jvmpi_services.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "caller_method.h"
#include "jvmti_provider.h"
#include "line_table.h"

namespace {

JvmtiProvider* Provider() {
    return JvmtiProvider::instance();
}

// DisableGC/EnableGC have no JVMTI counterpart. They only keep a nesting count: identifiers are tags,
// which never move, so what a caller reads between them stays valid while the collector runs.
std::atomic<int> gc_disable_depth{0};

jint JNICALL EnableEvent(jint event_type, void*) {
    return Provider()->enableEvent(event_type, true);
}
jint JNICALL DisableEvent(jint event_type, void*) {
    return Provider()->enableEvent(event_type, false);
}
jint JNICALL ReserveEvent(jint event_type) {
    return Provider()->reserveEvent(event_type);
}
jint JNICALL SuspendThread(JNIEnv* env) {
    return Provider()->controlThread(env, true);
}
jint JNICALL ResumeThread(JNIEnv* env) {
    return Provider()->controlThread(env, false);
}
jint JNICALL RequestEvent(jint event_type, void* arg) {
    return Provider()->requestEvent(event_type, arg);
}

// Methods without a line table, native ones among them, make the JVMTI query fail and yield
// JVMPI_NO_LINE.
jint FrameLine(jvmtiEnv* jvmti, const jvmtiFrameInfo& frame) {
    jint count = 0;
    jvmtiLineNumberEntry* table = nullptr;
    if (jvmti->GetLineNumberTable(frame.method, &count, &table) != JVMTI_ERROR_NONE) return JVMPI_NO_LINE;
    jint line = LineAt(table, count, frame.location);
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(table));
    return line;
}

void JNICALL GetCallTrace(JVMPI_CallTrace* trace, jint depth) {
    // Set first, so that every early return below leaves an empty trace rather than a stale count.
    trace->num_frames = 0;
    JvmtiProvider* provider = Provider();
    if (depth <= 0 || trace->frames == nullptr || !provider->live()) return;
    JNIEnv* jni = provider->currentEnv();
    if (jni == nullptr) return;
    // A thread's own stack needs no thread object; another's is found by its environment.
    jthread thread = nullptr;
    if (trace->env_id != jni) {
        thread = provider->threadOf(jni, trace->env_id);
        if (thread == nullptr) return;
    }
    std::vector<jvmtiFrameInfo> frames(static_cast<size_t>(depth));
    jint count = 0;
    jvmtiEnv* jvmti = provider->jvmti();
    jvmtiError walked = jvmti->GetStackTrace(thread, 0, depth, frames.data(), &count);
    // Released before the result is checked, so the failing path drops the reference too.
    if (thread != nullptr) jni->DeleteLocalRef(thread);
    if (walked != JVMTI_ERROR_NONE) return;
    // Only the frames found are written: with depth 10 and a stack of 3, entries 0 to 2 are
    // filled, num_frames becomes 3 and the rest of the caller's array is left alone.
    for (jint i = 0; i < count; ++i) {
        trace->frames[i].method_id = frames[i].method;
        trace->frames[i].lineno = FrameLine(jvmti, frames[i]);
    }
    trace->num_frames = count;
}

// A failed query reads as 0, which callers cannot tell from a true zero.
jlong JNICALL GetCurrentThreadCpuTime() {
    jlong nanos = 0;
    if (Provider()->jvmti()->GetCurrentThreadCpuTime(&nanos) != JVMTI_ERROR_NONE) return 0;
    return nanos;
}

void JNICALL RunGC() {
    Provider()->jvmti()->ForceGarbageCollection();
}
void JNICALL DisableGC() {
    gc_disable_depth.fetch_add(1);
}
void JNICALL EnableGC() {
    int depth = gc_disable_depth.load();
    // The count never drops below zero, so a surplus EnableGC does nothing. If two threads race at
    // depth 1, one swaps in 0; the other's exchange fails, reloads depth as 0 and ends the loop.
    while (depth > 0 && !gc_disable_depth.compare_exchange_weak(depth, depth - 1)) {
    }
}

// Carries the function pointer through RunAgentThread's void* argument, since C++ does not
// guarantee that a function pointer converts to void*.
struct SystemThreadStart {
    void (*function)(void*);
};

void JNICALL RunSystemThread(jvmtiEnv*, JNIEnv* jni, void* arg) {
    auto* start = static_cast<SystemThreadStart*>(arg);
    void (*function)(void*) = start->function;
    // Freed before the call, because the function may run for the rest of the process or never
    // return.
    delete start;
    function(jni);  // the thread's own JNI environment is its argument
}

// A daemon VM thread running f; JNI_OK or JNI_ERR. Needs a calling VM thread to make the Thread object.
jint JNICALL CreateSystemThread(char* name, jint priority, void (*f)(void*)) {
    JvmtiProvider* provider = Provider();
    JNIEnv* jni = provider->currentEnv();
    if (jni == nullptr || f == nullptr || name == nullptr) return JNI_ERR;
    if (priority < JVMPI_MINIMUM_PRIORITY || priority > JVMPI_MAXIMUM_PRIORITY) return JNI_ERR;
    jclass thread_class = jni->FindClass("java/lang/Thread");
    if (thread_class == nullptr) {
        jni->ExceptionClear();
        return JNI_ERR;
    }
    // From here each step runs only if the one before gave a result, so no JNI lookup or
    // construction is tried with an exception pending. The first failure leaves thread null and
    // result at JNI_ERR.
    jmethodID init = jni->GetMethodID(thread_class, "<init>", "(Ljava/lang/String;)V");
    jstring thread_name = init == nullptr ? nullptr : jni->NewStringUTF(name);
    jobject thread = thread_name == nullptr ? nullptr : jni->NewObject(thread_class, init, thread_name);
    jint result = JNI_ERR;
    if (thread != nullptr) {
        // Once RunAgentThread succeeds the new thread owns this block and RunSystemThread deletes
        // it; on refusal it still belongs here.
        auto* start = new SystemThreadStart{f};
        if (provider->jvmti()->RunAgentThread(thread, RunSystemThread, start, priority) == JVMTI_ERROR_NONE) {
            result = JNI_OK;
        } else {
            delete start;
        }
    }
    // A pending Java exception would otherwise surface in the caller's code, which only expects
    // the return code.
    if (jni->ExceptionCheck()) jni->ExceptionClear();
    for (jobject local : {static_cast<jobject>(thread_class), static_cast<jobject>(thread_name), thread}) {
        if (local != nullptr) jni->DeleteLocalRef(local);
    }
    return result;
}

// Ends the VM through System.exit where a VM thread asks, so that shut-down is reported; elsewhere the
// process ends at once.
void JNICALL ProfilerExit(jint exit_code) {
    JNIEnv* jni = Provider()->currentEnv();
    if (jni != nullptr) {
        jclass system = jni->FindClass("java/lang/System");
        jmethodID exit = system == nullptr ? nullptr : jni->GetStaticMethodID(system, "exit", "(I)V");
        // System.exit normally does not return. The lines below are reached when the lookup failed
        // or the call threw, for instance because a security manager refused the exit.
        if (exit != nullptr) jni->CallStaticVoidMethod(system, exit, exit_code);
        if (jni->ExceptionCheck()) jni->ExceptionClear();
    }
    // _exit skips the C library's own clean-up, so buffered output must be written out first.
    std::fflush(nullptr);
    _exit(exit_code);
}

jobjectID JNICALL GetThreadObject(JNIEnv* env) {
    JvmtiProvider* provider = Provider();
    JNIEnv* jni = provider->currentEnv();
    if (jni == nullptr) return nullptr;
    jthread thread = provider->threadOf(jni, env);
    if (thread == nullptr) return nullptr;
    jobjectID id = provider->idOf(thread);
    // The id is the object's tag, not a reference, so it stays usable after the local reference is
    // gone.
    jni->DeleteLocalRef(thread);
    return id;
}

jobjectID JNICALL GetMethodClass(jmethodID method) {
    JvmtiProvider* provider = Provider();
    jclass klass = nullptr;
    if (method == nullptr || provider->jvmti()->GetMethodDeclaringClass(method, &klass) != JVMTI_ERROR_NONE)
        return nullptr;
    jobjectID id = provider->idOf(klass);
    JNIEnv* jni = provider->currentEnv();
    // GetMethodDeclaringClass made a local reference, which a long-running native caller would
    // otherwise pile up.
    if (jni != nullptr) jni->DeleteLocalRef(klass);
    return id;
}

jobject JNICALL ObjectFromId(jobjectID id) {
    JvmtiProvider* provider = Provider();
    jlong tag = static_cast<jlong>(reinterpret_cast<uintptr_t>(id));
    // Zero is JVMTI's mark for an untagged object and so never names one.
    if (tag == 0 || provider->currentEnv() == nullptr) return nullptr;
    jint count = 0;
    jobject* objects = nullptr;
    if (provider->jvmti()->GetObjectsWithTags(1, &tag, &count, &objects, nullptr) != JVMTI_ERROR_NONE)
        return nullptr;
    // Null when no live object carries the tag, as after its collection. Deallocate below frees
    // only the array; the local reference in it passes to the caller.
    jobject found = count > 0 ? objects[0] : nullptr;
    provider->jvmti()->Deallocate(reinterpret_cast<unsigned char*>(objects));
    return found;
}

jobjectID JNICALL IdFromObject(jobject ref) {
    // Asking for an id tags an object that had none, so later calls give the same id.
    return Provider()->idOf(ref);
}

}  // namespace

void FillJvmpiTable(JVMPI_Interface* table) {
    table->version = JVMPI_VERSION_1_1;
    // The receiver of events is not known yet; the provider's notify() drops events while this
    // entry is null.
    table->NotifyEvent = nullptr;
    table->EnableEvent = EnableEvent;
    table->DisableEvent = DisableEvent;
    table->ReserveEvent = ReserveEvent;
    table->SuspendThread = SuspendThread;
    table->ResumeThread = ResumeThread;
    table->GetCallerMethod = JVMTI_CallerMethod;
    table->RequestEvent = RequestEvent;
    table->GetCallTrace = GetCallTrace;
    table->GetCurrentThreadCpuTime = GetCurrentThreadCpuTime;
    table->RunGC = RunGC;
    table->DisableGC = DisableGC;
    table->EnableGC = EnableGC;
    table->CreateSystemThread = CreateSystemThread;
    table->ProfilerExit = ProfilerExit;
    table->GetThreadObject = GetThreadObject;
    table->GetMethodClass = GetMethodClass;
    table->jobjectID2jobject = ObjectFromId;
    table->jobject2jobjectID = IdFromObject;
}
