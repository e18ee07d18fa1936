#include "jvmti_provider.h"

#include <classfile_constants.h>

#include <cstring>
#include <vector>

#include "class_load_report.h"
#include "class_signature.h"
#include "heap_dump.h"
#include "jvmpi_services.h"
#include "monitor_dump.h"

JvmtiProvider* JvmtiProvider::instance_ = nullptr;

namespace {

// Per-thread state of the provider. JNIEnv is per thread, so a thread announced once stays announced
// until its end event. The end is the thread's last event: the VM may still post some on its way out
// (it locks the Thread object, which can be contended), and those are dropped, until a thread attaches
// on this system thread again.
struct ThreadState {
    bool announced = false;
    bool ended = false;
    jlong wait_timeout = 0;                                   // of the wait in progress, for the waited event
    std::vector<unsigned char*>* hook_allocations = nullptr;  // of the class-load hook in progress
    bool priming_sampler = false;                             // allocating only to reset the sampler
};
thread_local ThreadState t_state;

jobjectID asId(jlong tag) {
    return reinterpret_cast<jobjectID>(static_cast<uintptr_t>(tag));
}

}  // namespace

JvmtiProvider* JvmtiProvider::create(JavaVM* vm) {
    if (instance_ != nullptr) return instance_;
    jvmtiEnv* jvmti = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&jvmti), JVMTI_VERSION_11) != JNI_OK || jvmti == nullptr)
        return nullptr;
    auto* provider = new JvmtiProvider(vm, jvmti);

    // Services the table offers at any time; event capabilities are added when an event is enabled.
    jvmtiCapabilities base{};
    base.can_tag_objects = 1;
    base.can_get_current_thread_cpu_time = 1;
    base.can_get_line_numbers = 1;
    base.can_get_owned_monitor_info = 1;
    base.can_get_current_contended_monitor = 1;
    base.can_get_monitor_info = 1;
    base.can_suspend = 1;
    if (!provider->addCapabilities(base)) {
        delete provider;
        return nullptr;
    }

    jvmtiEventCallbacks callbacks{};
    callbacks.VMInit = onVMInit;
    callbacks.VMDeath = onVMDeath;
    callbacks.ThreadStart = onThreadStart;
    callbacks.ThreadEnd = onThreadEnd;
    callbacks.ClassFileLoadHook = onClassFileLoadHook;
    callbacks.ClassPrepare = onClassPrepare;
    callbacks.MethodEntry = onMethodEntry;
    callbacks.MethodExit = onMethodExit;
    callbacks.MonitorContendedEnter = onMonitorContendedEnter;
    callbacks.MonitorContendedEntered = onMonitorContendedEntered;
    callbacks.MonitorWait = onMonitorWait;
    callbacks.MonitorWaited = onMonitorWaited;
    callbacks.SampledObjectAlloc = onSampledObjectAlloc;
    callbacks.ObjectFree = onObjectFree;
    callbacks.GarbageCollectionStart = onGarbageCollectionStart;
    callbacks.GarbageCollectionFinish = onGarbageCollectionFinish;
    if (jvmti->SetEventCallbacks(&callbacks, sizeof callbacks) != JVMTI_ERROR_NONE) {
        delete provider;
        return nullptr;
    }
    FillJvmpiTable(&provider->table_);
    instance_ = provider;  // before any event can reach a callback
    // The provider's own bookkeeping: initialisation, death and the thread map.
    for (jvmtiEvent event :
         {JVMTI_EVENT_VM_INIT, JVMTI_EVENT_VM_DEATH, JVMTI_EVENT_THREAD_START, JVMTI_EVENT_THREAD_END}) {
        if (jvmti->SetEventNotificationMode(JVMTI_ENABLE, event, nullptr) != JVMTI_ERROR_NONE) {
            instance_ = nullptr;
            delete provider;
            return nullptr;
        }
    }
    return provider;
}

JvmtiProvider::JvmtiProvider(JavaVM* vm, jvmtiEnv* jvmti) : vm_(vm), jvmti_(jvmti) {}

JNIEnv* JvmtiProvider::currentEnv() const {
    JNIEnv* env = nullptr;
    if (vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return env;
}

bool JvmtiProvider::addCapabilities(const jvmtiCapabilities& wanted) {
    jvmtiCapabilities potential{};
    if (jvmti_->GetPotentialCapabilities(&potential) != JVMTI_ERROR_NONE) return false;
    // Every capability asked for must be possible; the structure is a plain bit set.
    const auto* w = reinterpret_cast<const unsigned char*>(&wanted);
    const auto* p = reinterpret_cast<const unsigned char*>(&potential);
    for (size_t i = 0; i < sizeof wanted; ++i) {
        if ((w[i] & ~p[i]) != 0) return false;
    }
    return jvmti_->AddCapabilities(&wanted) == JVMTI_ERROR_NONE;
}

bool JvmtiProvider::applyJvmtiEvent(void* context, jvmtiEvent event, bool on) {
    auto* self = static_cast<JvmtiProvider*>(context);
    jvmtiEnv* jvmti = self->jvmti_;
    // Interval 0 samples every allocation, which is what an allocation event means.
    if (on && event == JVMTI_EVENT_SAMPLED_OBJECT_ALLOC &&
        jvmti->SetHeapSamplingInterval(0) != JVMTI_ERROR_NONE)
        return false;
    if (on &&
        (event == JVMTI_EVENT_GARBAGE_COLLECTION_START || event == JVMTI_EVENT_GARBAGE_COLLECTION_FINISH))
        self->gc_relay_.start([](jint type) { instance_->deliverGcEvent(type); });
    return jvmti->SetEventNotificationMode(on ? JVMTI_ENABLE : JVMTI_DISABLE, event, nullptr) ==
           JVMTI_ERROR_NONE;
}

jint JvmtiProvider::enableEvent(jint event_type, bool on) {
    jvmtiCapabilities caps;
    if (!EventSwitchboard::capabilitiesFor(event_type, &caps)) return JVMPI_NOT_AVAILABLE;
    // Capabilities go in as late as the event is asked for: possessing them can slow the VM.
    if (on && !addCapabilities(caps)) return JVMPI_NOT_AVAILABLE;
    return switchboard_.set(event_type, on) ? JVMPI_SUCCESS : JVMPI_FAIL;
}

jint JvmtiProvider::reserveEvent(jint event_type) {
    jvmtiCapabilities caps;
    if (!EventSwitchboard::capabilitiesFor(event_type, &caps)) return JVMPI_NOT_AVAILABLE;
    return addCapabilities(caps) ? JVMPI_SUCCESS : JVMPI_NOT_AVAILABLE;
}

jint JvmtiProvider::requestEvent(jint event_type, void* arg) {
    if (!live() || dead_.load()) return JVMPI_NOT_AVAILABLE;
    JNIEnv* jni = currentEnv();
    if (jni == nullptr) return JVMPI_FAIL;  // the JVMTI heap and thread functions need a VM thread
    JVMPI_Event event{};
    event.env_id = jni;
    if (event_type == JVMPI_EVENT_MONITOR_DUMP) {
        std::vector<unsigned char> bytes;
        if (!WriteMonitorDump(this, jni, &bytes)) return JVMPI_FAIL;
        event.event_type = JVMPI_EVENT_MONITOR_DUMP | JVMPI_REQUESTED_EVENT;
        event.u.monitor_dump.begin = reinterpret_cast<char*>(bytes.data());
        event.u.monitor_dump.end = event.u.monitor_dump.begin + bytes.size();
        notify(&event);
        return JVMPI_SUCCESS;
    }
    if (event_type == JVMPI_EVENT_HEAP_DUMP) {
        jint level = JVMPI_DUMP_LEVEL_2;
        if (arg != nullptr) level = static_cast<JVMPI_HeapDumpArg*>(arg)->heap_dump_level;
        if (level < JVMPI_DUMP_LEVEL_0 || level > JVMPI_DUMP_LEVEL_2) return JVMPI_FAIL;
        std::vector<unsigned char> bytes;
        if (!WriteHeapDump(this, jni, level, &bytes)) return JVMPI_FAIL;
        event.event_type = JVMPI_EVENT_HEAP_DUMP | JVMPI_REQUESTED_EVENT;
        event.u.heap_dump.dump_level = level;
        event.u.heap_dump.begin = reinterpret_cast<char*>(bytes.data());
        event.u.heap_dump.end = event.u.heap_dump.begin + bytes.size();
        notify(&event);
        return JVMPI_SUCCESS;
    }
    return JVMPI_NOT_AVAILABLE;
}

jobjectID JvmtiProvider::idOf(jobject object) {
    if (object == nullptr) return nullptr;
    jlong tag = 0;
    if (jvmti_->GetTag(object, &tag) != JVMTI_ERROR_NONE) return nullptr;
    if (tag != 0) return asId(tag);               // tags never change once set: no lock needed to read one
    std::lock_guard<std::mutex> hold(tag_lock_);  // two threads must not give one object two tags
    if (jvmti_->GetTag(object, &tag) != JVMTI_ERROR_NONE) return nullptr;
    if (tag == 0) {
        tag = newTag();
        if (jvmti_->SetTag(object, tag) != JVMTI_ERROR_NONE) return nullptr;
    }
    return asId(tag);
}

jthread JvmtiProvider::threadOf(JNIEnv* caller_jni, JNIEnv* env) {
    return threads_.withThread(
        env, [caller_jni](jthread global) { return static_cast<jthread>(caller_jni->NewLocalRef(global)); });
}

jint JvmtiProvider::controlThread(JNIEnv* env, bool suspend) {
    if (!live() || dead_.load() || env == nullptr) return JVMPI_NOT_AVAILABLE;
    JNIEnv* jni = currentEnv();
    if (jni == nullptr) return JVMPI_FAIL;  // JVMTI's thread functions need a VM thread to call them
    jthread thread = threadOf(jni, env);
    if (thread == nullptr) return JVMPI_NOT_AVAILABLE;
    jvmtiError error = suspend ? jvmti_->SuspendThread(thread) : jvmti_->ResumeThread(thread);
    jni->DeleteLocalRef(thread);
    if (error == JVMTI_ERROR_THREAD_NOT_ALIVE) return JVMPI_NOT_AVAILABLE;
    return error == JVMTI_ERROR_NONE ? JVMPI_SUCCESS : JVMPI_FAIL;
}

void JvmtiProvider::notify(JVMPI_Event* event) {
    if (dead_.load(std::memory_order_acquire)) return;
    void (*sink)(JVMPI_Event*) = table_.NotifyEvent;
    if (sink != nullptr) sink(event);
}

void JvmtiProvider::deliverGcEvent(jint event_type) {
    if (!enabled(event_type)) return;
    JVMPI_Event event{};
    event.event_type = event_type;  // env_id stays null: no Java thread is behind a collection
    notify(&event);
}

// The start of the calling thread, sent on the thread itself.
void JvmtiProvider::sendThreadStart(JNIEnv* jni, jthread thread) {
    if (!enabled(JVMPI_EVENT_THREAD_START)) return;
    jvmtiThreadInfo info{};
    if (jvmti_->GetThreadInfo(thread, &info) != JVMTI_ERROR_NONE) return;
    jvmtiThreadGroupInfo group{};
    jvmtiThreadGroupInfo parent{};
    if (info.thread_group != nullptr) jvmti_->GetThreadGroupInfo(info.thread_group, &group);
    if (group.parent != nullptr) jvmti_->GetThreadGroupInfo(group.parent, &parent);
    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_THREAD_START;
    event.env_id = jni;
    event.u.thread_start.thread_name = info.name;
    event.u.thread_start.group_name = group.name;
    event.u.thread_start.parent_name = parent.name;
    event.u.thread_start.thread_id = idOf(thread);
    event.u.thread_start.thread_env_id = jni;
    notify(&event);
    jvmti_->Deallocate(reinterpret_cast<unsigned char*>(info.name));
    jvmti_->Deallocate(reinterpret_cast<unsigned char*>(group.name));
    jvmti_->Deallocate(reinterpret_cast<unsigned char*>(parent.name));
    for (jobject local :
         {static_cast<jobject>(info.thread_group), static_cast<jobject>(info.context_class_loader),
          static_cast<jobject>(group.parent), static_cast<jobject>(parent.parent)}) {
        if (local != nullptr) jni->DeleteLocalRef(local);
    }
}

void JvmtiProvider::announce(JNIEnv* jni) {
    if (t_state.announced || t_state.ended || !live()) return;
    t_state.announced = true;
    jthread self = nullptr;
    if (jvmti_->GetCurrentThread(&self) != JVMTI_ERROR_NONE) return;
    // An entry left under this JNIEnv belonged to a thread that has ended.
    jthread stale = threads_.insert(jni, static_cast<jthread>(jni->NewGlobalRef(self)));
    if (stale != nullptr) jni->DeleteGlobalRef(stale);
    sendThreadStart(jni, self);
    jni->DeleteLocalRef(self);
}

void JvmtiProvider::reportClass(JNIEnv* jni, jclass klass) {
    if (!enabled(JVMPI_EVENT_CLASS_LOAD)) return;
    jobjectID class_id = idOf(klass);
    if (class_id == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(tag_lock_);
        if (!reported_classes_.insert(static_cast<jlong>(reinterpret_cast<uintptr_t>(class_id))).second)
            return;
    }
    ReportClassLoad(this, jni, klass, class_id);
}

// Classes the VM made before JVMTI's start phase had no prepare event; JVMPI reported every class.
void JvmtiProvider::reportEarlyClasses(JNIEnv* jni) {
    if (!enabled(JVMPI_EVENT_CLASS_LOAD)) return;
    jint count = 0;
    jclass* classes = nullptr;
    // The class list comes as one local reference per class: give them a frame of their own.
    if (jni->PushLocalFrame(16) != JNI_OK) return;
    if (jvmti_->GetLoadedClasses(&count, &classes) != JVMTI_ERROR_NONE) {
        jni->PopLocalFrame(nullptr);
        return;
    }
    jni->EnsureLocalCapacity(count + 16);
    for (jint i = 0; i < count; ++i) {
        jint status = 0;
        jvmti_->GetClassStatus(classes[i], &status);
        bool prepared = (status & JVMTI_CLASS_STATUS_PREPARED) != 0;
        bool plain = (status & (JVMTI_CLASS_STATUS_ARRAY | JVMTI_CLASS_STATUS_PRIMITIVE)) == 0;
        if (prepared && plain) reportClass(jni, classes[i]);
    }
    jvmti_->Deallocate(reinterpret_cast<unsigned char*>(classes));
    jni->PopLocalFrame(nullptr);
}

// ---- callbacks ----

void JNICALL JvmtiProvider::onVMInit(jvmtiEnv*, JNIEnv* jni, jthread) {
    JvmtiProvider* self = instance_;
    jclass class_class = jni->FindClass("java/lang/Class");
    if (class_class != nullptr) {
        self->component_type_ = jni->GetFieldID(class_class, "componentType", "Ljava/lang/Class;");
        jni->DeleteLocalRef(class_class);
    }
    if (jni->ExceptionCheck()) jni->ExceptionClear();  // an absent field only costs the element class
    if (self->enabled(JVMPI_EVENT_OBJECT_ALLOC)) {
        // A thread that existed before the sampling interval became 0 (this one) still waits for its first
        // sample at the default distance (512 KB); one large throw-away array uses it up, after which
        // every allocation of this thread is sampled like those of later threads.
        t_state.priming_sampler = true;
        jbyteArray spent = jni->NewByteArray(1 << 20);
        if (spent != nullptr) jni->DeleteLocalRef(spent);
        t_state.priming_sampler = false;
    }
    self->live_.store(true, std::memory_order_release);
    self->reportEarlyClasses(jni);
    self->announce(jni);
    if (self->enabled(JVMPI_EVENT_JVM_INIT_DONE)) {
        JVMPI_Event event{};
        event.event_type = JVMPI_EVENT_JVM_INIT_DONE;
        event.env_id = jni;
        self->notify(&event);
    }
}

void JNICALL JvmtiProvider::onVMDeath(jvmtiEnv*, JNIEnv* jni) {
    JvmtiProvider* self = instance_;
    self->gc_relay_.drainAndStop();  // collections end before the VM does
    if (self->enabled(JVMPI_EVENT_JVM_SHUT_DOWN)) {
        JVMPI_Event event{};
        event.event_type = JVMPI_EVENT_JVM_SHUT_DOWN;
        event.env_id = jni;
        self->notify(&event);
    }
    self->dead_.store(true, std::memory_order_release);
}

void JNICALL JvmtiProvider::onThreadStart(jvmtiEnv*, JNIEnv* jni, jthread) {
    t_state.ended = false;
    instance_->announce(jni);
}

void JNICALL JvmtiProvider::onThreadEnd(jvmtiEnv*, JNIEnv* jni, jthread) {
    JvmtiProvider* self = instance_;
    if (!self->live()) return;
    self->announce(jni);  // a thread that never had an event still pairs its start with its end
    if (self->enabled(JVMPI_EVENT_THREAD_END)) {
        JVMPI_Event event{};
        event.event_type = JVMPI_EVENT_THREAD_END;
        event.env_id = jni;
        self->notify(&event);
    }
    jthread ref = self->threads_.remove(jni);
    if (ref != nullptr) jni->DeleteGlobalRef(ref);
    t_state.announced = false;
    t_state.ended = true;
}

void* JvmtiProvider::hookAllocate(unsigned int size) {
    unsigned char* memory = nullptr;
    if (size == 0 || instance_->jvmti_->Allocate(size, &memory) != JVMTI_ERROR_NONE) return nullptr;
    if (t_state.hook_allocations != nullptr) t_state.hook_allocations->push_back(memory);
    return memory;
}

void JNICALL JvmtiProvider::onClassFileLoadHook(jvmtiEnv*, JNIEnv* jni, jclass redefined, jobject loader,
                                                const char* name, jobject, jint length,
                                                const unsigned char* data, jint* new_length,
                                                unsigned char** new_data) {
    JvmtiProvider* self = instance_;
    if (redefined != nullptr || !self->enabled(JVMPI_EVENT_CLASS_LOAD_HOOK)) return;
    if (jni != nullptr) self->announce(jni);
    std::vector<unsigned char*> allocations;
    std::vector<unsigned char*>* outer = t_state.hook_allocations;  // hooks nest when a client loads classes
    t_state.hook_allocations = &allocations;

    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_CLASS_LOAD_HOOK;
    event.env_id = jni;
    event.u.class_load_hook.class_name = name;
    event.u.class_load_hook.class_data = const_cast<unsigned char*>(data);  // read-only for the profiler
    event.u.class_load_hook.class_data_len = length;
    event.u.class_load_hook.new_class_data = nullptr;
    event.u.class_load_hook.new_class_data_len = 0;
    event.u.class_load_hook.malloc_f = hookAllocate;
    event.u.class_load_hook.loader_id = self->idOf(loader);
    self->notify(&event);
    t_state.hook_allocations = outer;

    unsigned char* result = event.u.class_load_hook.new_class_data;
    jint result_length = event.u.class_load_hook.new_class_data_len;
    unsigned char* handed = nullptr;
    if (result != nullptr && result != data && result_length > 0) {
        bool ours = false;
        for (unsigned char*& mine : allocations) {
            if (mine == result) {
                ours = true;
                mine = nullptr;  // the VM owns it now
            }
        }
        if (ours) {
            handed = result;
        } else if (self->jvmti_->Allocate(result_length, &handed) == JVMTI_ERROR_NONE) {
            // Bytes not from malloc_f: the VM may only take JVMTI memory, so it gets a copy.
            std::memcpy(handed, result, static_cast<size_t>(result_length));
        } else {
            handed = nullptr;
        }
    }
    for (unsigned char* unused : allocations) {
        if (unused != nullptr) self->jvmti_->Deallocate(unused);
    }
    if (handed != nullptr) {
        *new_data = handed;
        *new_length = result_length;
    }
}

void JNICALL JvmtiProvider::onClassPrepare(jvmtiEnv*, JNIEnv* jni, jthread, jclass klass) {
    JvmtiProvider* self = instance_;
    self->announce(jni);
    self->reportClass(jni, klass);
}

void JNICALL JvmtiProvider::onMethodEntry(jvmtiEnv*, JNIEnv* jni, jthread thread, jmethodID method) {
    JvmtiProvider* self = instance_;
    if (t_state.ended) return;
    if (!t_state.announced) self->announce(jni);
    JVMPI_Event event;
    event.env_id = jni;
    if (self->enabled(JVMPI_EVENT_METHOD_ENTRY)) {
        event.event_type = JVMPI_EVENT_METHOD_ENTRY;
        event.u.method.method_id = method;
        self->notify(&event);
    }
    if (self->enabled(JVMPI_EVENT_METHOD_ENTRY2)) {
        // Reading a local is a VM operation here, so static and native methods, which have no receiver
        // in a local, are not asked.
        jobject receiver = nullptr;
        jint modifiers = 0;
        bool has_receiver = self->jvmti_->GetMethodModifiers(method, &modifiers) == JVMTI_ERROR_NONE &&
                            (modifiers & (JVM_ACC_STATIC | JVM_ACC_NATIVE)) == 0;
        if (has_receiver && self->jvmti_->GetLocalInstance(thread, 0, &receiver) != JVMTI_ERROR_NONE)
            receiver = nullptr;
        event.event_type = JVMPI_EVENT_METHOD_ENTRY2;
        event.u.method_entry2.method_id = method;
        event.u.method_entry2.obj_id = self->idOf(receiver);
        if (receiver != nullptr) jni->DeleteLocalRef(receiver);
        self->notify(&event);
    }
}

void JNICALL JvmtiProvider::onMethodExit(jvmtiEnv*, JNIEnv* jni, jthread, jmethodID method, jboolean,
                                         jvalue) {
    JvmtiProvider* self = instance_;
    if (t_state.ended) return;
    if (!t_state.announced) self->announce(jni);
    if (!self->enabled(JVMPI_EVENT_METHOD_EXIT)) return;
    JVMPI_Event event;
    event.event_type = JVMPI_EVENT_METHOD_EXIT;
    event.env_id = jni;
    event.u.method.method_id = method;
    self->notify(&event);
}

namespace {
void SendMonitorEvent(JvmtiProvider* self, JNIEnv* jni, jint type, jobject object) {
    JVMPI_Event event{};
    event.event_type = type;
    event.env_id = jni;
    event.u.monitor.object = self->idOf(object);
    self->notify(&event);
}
void SendWaitEvent(JvmtiProvider* self, JNIEnv* jni, jint type, jobject object, jlong timeout) {
    JVMPI_Event event{};
    event.event_type = type;
    event.env_id = jni;
    event.u.monitor_wait.object = self->idOf(object);
    event.u.monitor_wait.timeout = timeout;
    self->notify(&event);
}
}  // namespace

void JNICALL JvmtiProvider::onMonitorContendedEnter(jvmtiEnv*, JNIEnv* jni, jthread, jobject object) {
    JvmtiProvider* self = instance_;
    if (t_state.ended) return;
    self->announce(jni);
    if (self->enabled(JVMPI_EVENT_MONITOR_CONTENDED_ENTER))
        SendMonitorEvent(self, jni, JVMPI_EVENT_MONITOR_CONTENDED_ENTER, object);
}

void JNICALL JvmtiProvider::onMonitorContendedEntered(jvmtiEnv*, JNIEnv* jni, jthread, jobject object) {
    JvmtiProvider* self = instance_;
    if (t_state.ended) return;
    self->announce(jni);
    if (self->enabled(JVMPI_EVENT_MONITOR_CONTENDED_ENTERED))
        SendMonitorEvent(self, jni, JVMPI_EVENT_MONITOR_CONTENDED_ENTERED, object);
}

void JNICALL JvmtiProvider::onMonitorWait(jvmtiEnv*, JNIEnv* jni, jthread, jobject object, jlong timeout) {
    JvmtiProvider* self = instance_;
    if (t_state.ended) return;
    self->announce(jni);
    t_state.wait_timeout = timeout;
    if (self->enabled(JVMPI_EVENT_MONITOR_WAIT))
        SendWaitEvent(self, jni, JVMPI_EVENT_MONITOR_WAIT, object, timeout);
}

void JNICALL JvmtiProvider::onMonitorWaited(jvmtiEnv*, JNIEnv* jni, jthread, jobject object, jboolean) {
    JvmtiProvider* self = instance_;
    if (t_state.ended) return;
    self->announce(jni);
    if (self->enabled(JVMPI_EVENT_MONITOR_WAITED))
        SendWaitEvent(self, jni, JVMPI_EVENT_MONITOR_WAITED, object, t_state.wait_timeout);
}

void JNICALL JvmtiProvider::onSampledObjectAlloc(jvmtiEnv*, JNIEnv* jni, jthread, jobject object,
                                                 jclass klass, jlong size) {
    JvmtiProvider* self = instance_;
    if (t_state.ended) return;
    if (!self->enabled(JVMPI_EVENT_OBJECT_ALLOC) || !self->live() || t_state.priming_sampler) return;
    // The record's size has 32 bits; an object it cannot describe gets no event (and no tag, so no free).
    if (size < 0 || size > INT32_MAX) return;
    self->announce(jni);
    jint kind = JVMPI_NORMAL_OBJECT;
    jclass element = nullptr;
    char* signature = nullptr;
    if (self->jvmti_->GetClassSignature(klass, &signature, nullptr) == JVMTI_ERROR_NONE &&
        signature[0] == '[') {
        kind = ArrayKindOf(signature);
        if (kind == JVMPI_CLASS && self->component_type_ != nullptr)
            element = static_cast<jclass>(jni->GetObjectField(klass, self->component_type_));
    }
    self->jvmti_->Deallocate(reinterpret_cast<unsigned char*>(signature));

    jlong tag = self->newTag();
    if (self->jvmti_->SetTag(object, tag) != JVMTI_ERROR_NONE) return;
    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_OBJECT_ALLOC;
    event.env_id = jni;
    event.u.obj_alloc.arena_id = 1;  // one arena: objects never move between arenas here
    if (kind == JVMPI_NORMAL_OBJECT) event.u.obj_alloc.class_id = self->idOf(klass);
    if (kind == JVMPI_CLASS) event.u.obj_alloc.class_id = self->idOf(element);
    event.u.obj_alloc.is_array = kind;
    event.u.obj_alloc.size = static_cast<jint>(size);
    event.u.obj_alloc.obj_id = asId(tag);
    if (element != nullptr) jni->DeleteLocalRef(element);
    self->notify(&event);
}

// Runs where JNI is forbidden: the event carries only the tag.
void JNICALL JvmtiProvider::onObjectFree(jvmtiEnv*, jlong tag) {
    JvmtiProvider* self = instance_;
    if (!self->enabled(JVMPI_EVENT_OBJECT_FREE)) return;
    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_OBJECT_FREE;
    event.u.obj_free.obj_id = asId(tag);
    self->notify(&event);
}

void JNICALL JvmtiProvider::onGarbageCollectionStart(jvmtiEnv*) {
    instance_->gc_relay_.started();
}

void JNICALL JvmtiProvider::onGarbageCollectionFinish(jvmtiEnv*) {
    instance_->gc_relay_.finished();
}
