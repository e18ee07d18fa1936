// The JVMPI provider over JVMTI: owns the jvmtiEnv*, its capabilities and every JVMTI callback, and turns
// callbacks into JVMPI events for the table's NotifyEvent. One instance per process, made by Agent_OnLoad.
// Thread-safety: callbacks arrive on any thread; the switchboard, the thread map and the tag assignment
// each have their own mutex (declared below); nothing is locked on the method path.
//
// How JVMPI maps onto JVMTI here:
// - A thread is announced (thread start, and its entry in the thread map) on its own first event after
//   VM initialisation, threads already alive then included; its end is its last event, so a start can
//   never follow its end. (No other thread can name a thread's JNIEnv: JVMTI does not give it, and
//   HotSpot's exported structure table, gHotSpotVMStructs, lists no JNIEnv field of JavaThread on the
//   JDKs seen here, 17 and 25.)
// - Object ids are JVMTI tags, which never move: object-move and arena-delete events are never sent.
// - Allocations come from SampledObjectAlloc at interval 0 (every allocation) from VM init on; frees
//   from ObjectFree, which the VM posts some time after the collection.
// - The class-load hook covers classes as they load; redefinitions and retransformations are not offered.
// - Collector start and finish are relayed to a thread of our own (gc_event_relay.h) and carry no env.
// - Capabilities are added when an event is first enabled, so a VM pays only for what is asked. Those
//   the VM grants only while it loads (method entry and exit, reading locals) must be had then: by
//   enabling the event during load, or by reserving it for later (ReserveEvent).
// - Each JVMTI event is on while any JVMPI event riding on it is (event_switchboard.h).
#ifndef ZV_JVMTI_PROVIDER_H
#define ZV_JVMTI_PROVIDER_H

#include <jvmti.h>

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "event_switchboard.h"
#include "gc_event_relay.h"
#include "jvmpi.h"
#include "provider_thread_map.h"

class JvmtiProvider {
  public:
    // Creates the environment and the table; null when the VM offers no usable JVMTI.
    static JvmtiProvider* create(JavaVM* vm);
    static JvmtiProvider* instance() { return instance_; }

    JVMPI_Interface* table() { return &table_; }
    jvmtiEnv* jvmti() const { return jvmti_; }
    JavaVM* vm() const { return vm_; }

    // The JNI environment of the calling thread, or null when it is not attached to the VM.
    JNIEnv* currentEnv() const;
    bool live() const { return live_.load(std::memory_order_acquire); }

    jint enableEvent(jint event_type, bool on);
    jint reserveEvent(jint event_type);
    jint requestEvent(jint event_type, void* arg);

    // Object identifiers are JVMTI tags, assigned on first sight; never 0 for a live object.
    jobjectID idOf(jobject object);
    jlong newTag() { return next_tag_.fetch_add(1, std::memory_order_relaxed); }
    // The Thread object of an announced thread's environment, as a local reference of the calling
    // thread (caller_jni) that stays valid when that thread ends meanwhile; null when unknown.
    jthread threadOf(JNIEnv* caller_jni, JNIEnv* env);
    // JVMTI SuspendThread or ResumeThread of an announced thread, from a VM thread: JVMPI_SUCCESS,
    // JVMPI_NOT_AVAILABLE for a thread the VM does not know, JVMPI_FAIL when JVMTI refuses.
    jint controlThread(JNIEnv* env, bool suspend);

    // Hands an event to NotifyEvent unless the VM is already dead.
    void notify(JVMPI_Event* event);
    // Called by the collector relay on its own thread.
    void deliverGcEvent(jint event_type);

  private:
    JvmtiProvider(JavaVM* vm, jvmtiEnv* jvmti);
    bool addCapabilities(const jvmtiCapabilities& wanted);
    static bool applyJvmtiEvent(void* context, jvmtiEvent event, bool on);
    bool enabled(jint event_type) const { return switchboard_.enabled(event_type); }

    // Reports the calling thread once, on its first event after VM initialisation.
    void announce(JNIEnv* jni);
    void sendThreadStart(JNIEnv* jni, jthread thread);
    void reportClass(JNIEnv* jni, jclass klass);
    void reportEarlyClasses(JNIEnv* jni);

    static void JNICALL onVMInit(jvmtiEnv*, JNIEnv* jni, jthread thread);
    static void JNICALL onVMDeath(jvmtiEnv*, JNIEnv* jni);
    static void JNICALL onThreadStart(jvmtiEnv*, JNIEnv* jni, jthread thread);
    static void JNICALL onThreadEnd(jvmtiEnv*, JNIEnv* jni, jthread thread);
    static void JNICALL onClassFileLoadHook(jvmtiEnv*, JNIEnv* jni, jclass redefined, jobject loader,
                                            const char* name, jobject domain, jint length,
                                            const unsigned char* data, jint* new_length,
                                            unsigned char** new_data);
    static void JNICALL onClassPrepare(jvmtiEnv*, JNIEnv* jni, jthread thread, jclass klass);
    static void JNICALL onMethodEntry(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method);
    static void JNICALL onMethodExit(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method,
                                     jboolean by_exception, jvalue value);
    static void JNICALL onMonitorContendedEnter(jvmtiEnv*, JNIEnv* jni, jthread thread, jobject object);
    static void JNICALL onMonitorContendedEntered(jvmtiEnv*, JNIEnv* jni, jthread thread, jobject object);
    static void JNICALL onMonitorWait(jvmtiEnv*, JNIEnv* jni, jthread thread, jobject object, jlong timeout);
    static void JNICALL onMonitorWaited(jvmtiEnv*, JNIEnv* jni, jthread thread, jobject object,
                                        jboolean timed_out);
    static void JNICALL onSampledObjectAlloc(jvmtiEnv*, JNIEnv* jni, jthread thread, jobject object,
                                             jclass klass, jlong size);
    static void JNICALL onObjectFree(jvmtiEnv*, jlong tag);
    static void JNICALL onGarbageCollectionStart(jvmtiEnv*);
    static void JNICALL onGarbageCollectionFinish(jvmtiEnv*);
    static void* hookAllocate(unsigned int size);

    static JvmtiProvider* instance_;

    JavaVM* vm_;
    jvmtiEnv* jvmti_;
    JVMPI_Interface table_{};
    EventSwitchboard switchboard_{applyJvmtiEvent, this};
    std::atomic<bool> live_{false};
    std::atomic<bool> dead_{false};
    std::atomic<jlong> next_tag_{1};
    jfieldID component_type_ = nullptr;  // java/lang/Class.componentType, for the element of an array
    GcEventRelay gc_relay_;

    std::mutex tag_lock_;  // guards get-or-assign of tags and reported_classes_
    std::unordered_set<jlong> reported_classes_;
    ProviderThreadMap threads_;
};

#endif
