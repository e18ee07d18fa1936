// A synthetic JDK 1.2 VM for the adapter's unit tests: a JavaVM whose GetEnv grants a JVMPI table of
// our own, a JNIEnv with just the calls the holder set-up and the services make, and a recording
// client. One instance per (child) process; everything runs on the test's threads.
#ifndef ZV_TEST_SYNTHETIC_VM_H
#define ZV_TEST_SYNTHETIC_VM_H

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "jvmpi.h"
#include "zvtables.h"

// Drives the agent without a real JVM: load() calls JVM_OnLoad with a JavaVM whose GetEnv hands
// out `table`, and the send helpers then deliver events through table.NotifyEvent. The constructor
// leaves NotifyEvent null, so load() has to come before the first event. The callbacks are plain
// functions without a context argument and reach the test's switches and logs through instance().
// On the far side a RecordingClient registers with the agent and copies what it receives into
// SeenEvent values, which the test reads back.
extern "C" JNIEXPORT jint JNICALL JVM_OnLoad(JavaVM* vm, char* options, void* reserved);

// One delivered agent event, copied out of the record (which lives only for the delivery).
struct SeenEvent {
    int32_t id = -1;
    int client = -1;
    std::string name;               // class display name, thread name, method name
    // Set by record() only for the monitor, object and class-load-hook events. For an object free
    // it is the value read through the event's pointer, for the hook it is the flags.
    uintptr_t word = 0;             // monitor, object, class number, line ...
    int64_t wide = 0;               // time-out
    // Good for comparing addresses only, as the data behind it is not copied. For a heap dump it
    // is the start of the dump, for a class-load hook the class bytes.
    const void* pointer = nullptr;  // the record the event pointed at
    // Becomes -1 when the event carried no thread record, which keeps that case apart from a count
    // of 0.
    int32_t active = 0;             // the thread's active count during delivery
    bool zorvakLockHeld = false;
    UT_ThreadId thread{};
};

// The public members are switches that the callbacks read at call time, or logs that they append
// to. Nothing here resets them, so within one process a later step sees what an earlier one left.
class SyntheticVm {
  public:
    // What GetEnv grants.
    bool grant11 = true;
    // Each flag answers for one requested version. With grant11 false and this true, a request for
    // JVMPI_VERSION_1_1 gets JNI_EVERSION and one for JVMPI_VERSION_1 gets the table; other
    // versions are refused whatever the flags say.
    bool grant10 = true;
    // JVMPI events whose EnableEvent fails (JVMPI_NOT_AVAILABLE).
    std::vector<jint> refuse;
    // Holds successful calls only, since a type listed in `refuse` is turned away before it is
    // logged. Enabling a type twice adds it twice, and isOn() counts on that.
    std::vector<jint> enabled;   // in enabling order
    std::vector<jint> disabled;  // in disabling order
    std::vector<jint> reserved;  // in reserving order
    std::vector<jint> requested;
    // Changes only when a heap dump is requested with an argument; a request with a null argument
    // leaves the earlier value.
    jint lastDumpLevel = -1;
    // A nesting depth, not a flag: DisableGC adds one and EnableGC takes one away, so 0 afterwards
    // means the two were called equally often.
    int gcDisabled = 0;
    int callTraceFrames = 0;  // frames GetCallTrace has to offer
    // What SuspendThread and ResumeThread answer, and the environments they were asked for.
    jint threadControlResult = JVMPI_SUCCESS;
    // Logged even when threadControlResult is an error, so these show attempts, not successes.
    std::vector<JNIEnv*> suspendedEnvs, resumedEnvs;

    // JNI behaviour of the holder set-up.
    bool findClassFails = false;
    bool registerFails = false;
    bool profileMissing = false;
    // The name last asked for, kept even when findClassFails makes the look-up return null.
    std::string foundClass;
    // Name and signature run together: `f` with `()V` is stored as `f()V`, and as `f()V (null)`
    // when its function pointer is null.
    std::vector<std::string> registeredNames;
    bool profileSet = false;

    JVMPI_Interface table{};
    JNIEnv env{};
    JNIEnv otherEnv{};  // a second thread's environment
    JavaVM vm{};

    // The callbacks call this, so the constructor may store them but must not run them: entering a
    // local static's initialisation again while it is under way is undefined.
    static SyntheticVm& instance() {
        static SyntheticVm vmInstance;
        return vmInstance;
    }

    // Words 25 to 27 of the table: fake addresses `spread` bytes apart (0 leaves word 26 null).
    void placeIdentityWords(uintptr_t base, uintptr_t spread, bool word26 = true) {
        auto word = [](uintptr_t value) { return value; };
        // For example, base 0x1000 and spread 0x10 give 0x1000, 0x1010 and 0x1020; with word26
        // false the middle one is 0.
        uintptr_t words[3] = {word(base), word26 ? base + spread : 0, base + 2 * spread};
        // The slots are reached by offset because they are not addressed by member name here: with
        // 8-byte pointers word 25 starts at byte 200. The table must be at least 28 words long.
        std::memcpy(reinterpret_cast<char*>(&table) + 25 * sizeof(void*), words, sizeof words);
    }

    // The cast only satisfies the entry point's char* parameter. A test that passes a literal
    // relies on the options not being written to.
    jint load(const char* options = "") { return JVM_OnLoad(&vm, const_cast<char*>(options), nullptr); }

    // Runs the agent's handler on the calling thread and returns when it does. The event's env_id,
    // not the calling thread, says which environment the event belongs to.
    void send(JVMPI_Event& event) { table.NotifyEvent(&event); }
    // The VM's class-load event for a class with the given members, on the main thread's environment.
    struct LoadedClass {
        const char* name;
        uintptr_t id;
        std::vector<JVMPI_Method> methods;
        const char* source = "Source.java";
        jint interfaces = 0;
        std::vector<JVMPI_Field> statics = {}, instances = {};
        uintptr_t loader = 0;
    };
    // Taken by value because the event points straight into these vectors: they must stay alive
    // until send() returns, and JVMPI's member pointers are not const.
    void sendClassLoad(LoadedClass c) {
        JVMPI_Event event{};
        event.event_type = JVMPI_EVENT_CLASS_LOAD;
        event.env_id = &env;
        event.u.class_load.class_name = c.name;
        event.u.class_load.source_name = c.source;
        event.u.class_load.num_interfaces = c.interfaces;
        // Count and pointer come from the same vector, so they agree. An empty vector gives count
        // 0 and a pointer that may be null.
        event.u.class_load.num_methods = static_cast<jint>(c.methods.size());
        event.u.class_load.methods = c.methods.data();
        event.u.class_load.num_static_fields = static_cast<jint>(c.statics.size());
        event.u.class_load.statics = c.statics.data();
        event.u.class_load.num_instance_fields = static_cast<jint>(c.instances.size());
        event.u.class_load.instances = c.instances.data();
        // Identifiers are numbers chosen by the test and cast to the opaque type; the default
        // loader 0 goes out as a null loader_id.
        event.u.class_load.class_id = reinterpret_cast<jobjectID>(c.id);
        event.u.class_load.loader_id = reinterpret_cast<jobjectID>(c.loader);
        send(event);
    }
    // For events that are fully described by type and environment, as the payload union stays
    // zeroed.
    void send(jint type, JNIEnv* on) {
        JVMPI_Event event{};
        event.event_type = type;
        event.env_id = on;
        send(event);
    }
    void initDone() { send(JVMPI_EVENT_JVM_INIT_DONE, &env); }
    void method(jint type, uintptr_t methodId, JNIEnv* on = nullptr) {
        JVMPI_Event event{};
        event.event_type = type;
        event.env_id = on != nullptr ? on : &env;
        event.u.method.method_id = reinterpret_cast<jmethodID>(methodId);
        send(event);
    }

    // Stays true after a later disable; isOn() tells the current state.
    bool isEnabled(jint type) const {
        return std::find(enabled.begin(), enabled.end(), type) != enabled.end();
    }
    // Enabled and not disabled since.
    bool isOn(jint type) const {
        // Compares totals, not the order of calls: enable, disable, enable gives 2 > 1 and is on,
        // while enabled once and disabled once gives 1 > 1 and is off.
        return std::count(enabled.begin(), enabled.end(), type) >
               std::count(disabled.begin(), disabled.end(), type);
    }

  private:
    // Both tables start zeroed, so a JNI function the constructor does not fill in is a null
    // pointer, not a stub that quietly succeeds.
    JNIInvokeInterface_ invoke{};
    JNINativeInterface_ jni{};

    // Lambdas used here must capture nothing, or they would not convert to the C function pointers
    // in the table.
    SyntheticVm() {
        invoke.GetEnv = getEnv;
        invoke.AttachCurrentThread = attach;
        vm.functions = &invoke;
        jni.FindClass = findClass;
        jni.RegisterNatives = registerNatives;
        jni.GetStaticFieldID = getStaticFieldID;
        jni.SetStaticBooleanField = setStaticBooleanField;
        jni.ExceptionCheck = exceptionCheck;
        jni.ExceptionClear = exceptionClear;
        env.functions = &jni;
        // Both environments share one function table and differ only by address, which is how the
        // logs tell them apart.
        otherEnv.functions = &jni;
        table.version = JVMPI_VERSION_1_1;
        table.EnableEvent = enableEvent;
        table.DisableEvent = disableEvent;
        table.ReserveEvent = [](jint type) {
            instance().reserved.push_back(type);
            return JVMPI_SUCCESS;
        };
        table.RequestEvent = requestEvent;
        table.GetCallTrace = getCallTrace;
        // The parameter hides the member of the same name, so the log gets the environment the
        // agent passed in.
        table.SuspendThread = [](JNIEnv* env) {
            instance().suspendedEnvs.push_back(env);
            return instance().threadControlResult;
        };
        table.ResumeThread = [](JNIEnv* env) {
            instance().resumedEnvs.push_back(env);
            return instance().threadControlResult;
        };
        table.DisableGC = [] { ++instance().gcDisabled; };
        table.EnableGC = [] { --instance().gcDisabled; };
        // The identifier is the reference's address plus one, such as 0x5001 for 0x5000, so a test
        // can tell a converted value from the raw reference.
        table.jobject2jobjectID = [](jobject ref) {
            // The identifier is only valid while the collector is held off.
            return instance().gcDisabled > 0
                       ? reinterpret_cast<jobjectID>(reinterpret_cast<uintptr_t>(ref) + 1)
                       : nullptr;
        };
    }

    static jint JNICALL getEnv(JavaVM*, void** out, jint version) {
        SyntheticVm& self = instance();
        bool granted =
            (version == JVMPI_VERSION_1_1 && self.grant11) || (version == JVMPI_VERSION_1 && self.grant10);
        // `*out` is left untouched on refusal, so the caller has to go by the return code.
        if (!granted) return JNI_EVERSION;
        *out = &self.table;
        return JNI_OK;
    }
    // Hands out the main environment whichever thread asks, never otherEnv.
    static jint JNICALL attach(JavaVM*, void** out, void*) {
        *out = &instance().env;
        return JNI_OK;
    }
    static jint enableEvent(jint type, void*) {
        SyntheticVm& self = instance();
        if (std::find(self.refuse.begin(), self.refuse.end(), type) != self.refuse.end())
            return JVMPI_NOT_AVAILABLE;
        self.enabled.push_back(type);
        return JVMPI_SUCCESS;
    }
    static jint disableEvent(jint type, void*) {
        instance().disabled.push_back(type);
        return JVMPI_SUCCESS;
    }
    static jint requestEvent(jint type, void* arg) {
        SyntheticVm& self = instance();
        self.requested.push_back(type);
        // The argument is untyped, and the cast is valid only for a heap dump request. The request
        // is already logged by now, with or without an argument.
        if (type == JVMPI_EVENT_HEAP_DUMP && arg != nullptr)
            self.lastDumpLevel = static_cast<JVMPI_HeapDumpArg*>(arg)->heap_dump_level;
        return JVMPI_SUCCESS;
    }
    // Frame i names method 1000 + i at line i.
    static void getCallTrace(JVMPI_CallTrace* trace, jint depth) {
        // The smaller of asked and available: depth 5 with callTraceFrames 2 fills 2 frames. The
        // caller must provide room for `depth` frames.
        int n = std::min<int>(depth, instance().callTraceFrames);
        for (int i = 0; i < n; ++i) {
            trace->frames[i].lineno = i;
            trace->frames[i].method_id =
                reinterpret_cast<jmethodID>(uintptr_t{1000} + static_cast<uintptr_t>(i));
        }
        trace->num_frames = n;
    }
    static jclass JNICALL findClass(JNIEnv*, const char* name) {
        SyntheticVm& self = instance();
        self.foundClass = name;
        // A non-null token that is never followed; the other JNI stubs ignore their class
        // argument.
        return self.findClassFails ? nullptr : reinterpret_cast<jclass>(uintptr_t{0xC1A55});
    }
    static jint JNICALL registerNatives(JNIEnv*, jclass, const JNINativeMethod* methods, jint count) {
        SyntheticVm& self = instance();
        if (self.registerFails) return JNI_ERR;
        for (jint i = 0; i < count; ++i)
            self.registeredNames.push_back(std::string(methods[i].name) + methods[i].signature +
                                           (methods[i].fnPtr != nullptr ? "" : " (null)"));
        return JNI_OK;
    }
    static jfieldID JNICALL getStaticFieldID(JNIEnv*, jclass, const char* name, const char* sig) {
        // Only a static boolean (signature Z) called profile exists; any other name or type gets
        // null, as does every request while profileMissing is set.
        if (instance().profileMissing || std::strcmp(name, "profile") != 0 || std::strcmp(sig, "Z") != 0)
            return nullptr;
        return reinterpret_cast<jfieldID>(uintptr_t{0xF1E1D});
    }
    static void JNICALL setStaticBooleanField(JNIEnv*, jclass, jfieldID, jboolean value) {
        instance().profileSet = value == JNI_TRUE;
    }
    // Reports no pending exception even after a stub has returned null, so failures show only in
    // return values.
    static jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }
    static void JNICALL exceptionClear(JNIEnv*) {}
};

// A client that records every event it registered for.
class RecordingClient {
  public:
    explicit RecordingClient(const char* name, std::vector<int32_t> events) {
        // slot() has to run first, because it picks the dispatch function that is registered. The
        // object's address goes into clients() before any event is asked for, so the first
        // delivery finds it. It must outlive all deliveries, as only the raw address is kept.
        number_ = AG_RegisterDll(name, dispatchFor(slot()));
        clients()[slot_] = this;
        for (int32_t id : events) AG_RegisterEvent(number_, id, reinterpret_cast<void*>(1));
    }
    int number() const { return number_; }

    // Returns a copy made under the lock, so the caller can walk it while further events arrive.
    std::vector<SeenEvent> events() {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }
    std::vector<SeenEvent> events(int32_t id) {
        std::vector<SeenEvent> matching;
        // Works on the copy from events() and must not hold lock_ itself, since std::mutex cannot
        // be locked twice by one thread.
        for (const SeenEvent& e : events())
            if (e.id == id) matching.push_back(e);
        return matching;
    }
    size_t count(int32_t id) { return events(id).size(); }
    void clear() {
        std::lock_guard<std::mutex> hold(lock_);
        seen_.clear();
    }

    // Called during event 27: what the client does with a loading class.
    std::function<void(ZVAPI_ClassLoadHook*)> onHook;

  private:
    // Slots are not given back, so a process can construct at most three clients. The count must
    // match the entries in dispatchFor().
    static constexpr int kSlots = 3;
    static RecordingClient** clients() {
        static RecordingClient* all[kSlots] = {};
        return all;
    }
    int slot() {
        static int next = 0;
        slot_ = next++;
        return slot_;
    }
    // A dispatch function gets the event but no client pointer, so each slot has a function of its
    // own and N leads back to the object.
    template <int N>
    static int32_t dispatch(ZVAPI_Event* event) {
        return clients()[N]->record(event);
    }
    static ZVAPI_DispatchFunction dispatchFor(int n) {
        static const ZVAPI_DispatchFunction table[kSlots] = {dispatch<0>, dispatch<1>, dispatch<2>};
        return table[n];
    }

    int32_t record(ZVAPI_Event* event) {
        SeenEvent e;
        e.id = event->id;
        e.client = number_;
        e.active = event->threadLocal != nullptr ? event->threadLocal->active : -1;
        e.zorvakLockHeld = UT_Locked(UT_LOCK_ZORVAK) != 0;
        e.thread = UT_CurrentThread();
        switch (event->id) {
            case ZVAPI_EVENT_CLASS_LOAD:
                e.pointer = event->payload.classLoad.klass;
                e.name = event->payload.classLoad.klass->name;
                break;
            case ZVAPI_EVENT_METHOD_ENTRY:
                e.pointer = event->payload.methodEntry.method;
                // An entry event may carry no method; pointer is then null and name stays empty.
                if (event->payload.methodEntry.method != nullptr)
                    e.name = event->payload.methodEntry.method->name;
                break;
            // A start and its end are read through the same payload member, as are the two
            // contended-enter events and the two wait events below.
            case ZVAPI_EVENT_THREAD_START:
            case ZVAPI_EVENT_THREAD_END:
                e.pointer = event->payload.threadStart.thread;
                e.name = event->payload.threadStart.thread->name != nullptr
                             ? event->payload.threadStart.thread->name
                             : "";
                break;
            case ZVAPI_EVENT_MONITOR_CONTENDED_ENTER:
            case ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED:
                e.word = event->payload.monitorContendedEnter.monitor;
                break;
            case ZVAPI_EVENT_MONITOR_WAIT:
            case ZVAPI_EVENT_MONITOR_WAITED:
                e.word = event->payload.monitorWait.monitor;
                e.wide = event->payload.monitorWait.timeout;
                break;
            case ZVAPI_EVENT_OBJECT_FREE:
                e.word = *event->payload.objectFree.object;
                break;
            case ZVAPI_EVENT_OBJECT_ALLOC:
                e.pointer = event->payload.objectAlloc.alloc->klass;
                e.word = event->payload.objectAlloc.alloc->object;
                break;
            case ZVAPI_EVENT_VM_INIT:
                e.pointer = event->payload.vmInit.environment;
                break;
            case ZVAPI_EVENT_INSTRUMENTATION_READY:
                e.pointer = event->payload.instrumentationReady.holderClass;
                break;
            case ZVAPI_EVENT_HEAP_DUMP:
                e.pointer = event->payload.heapDump.dump->begin;
                e.name = event->payload.heapDump.heapName != nullptr ? event->payload.heapDump.heapName : "";
                break;
            case ZVAPI_EVENT_CLASS_LOAD_HOOK:
                e.pointer = event->payload.classLoadHook.hook->classBytes;
                e.word = static_cast<uintptr_t>(event->payload.classLoadHook.hook->flags);
                // Runs before lock_ is taken, so the hook may call events() without deadlock, but
                // it will not find this event there yet.
                if (onHook) onHook(event->payload.classLoadHook.hook);
                break;
            default:
                break;
        }
        std::lock_guard<std::mutex> hold(lock_);
        seen_.push_back(e);
        // Zero adds no bits to the result that the dispatcher ORs together.
        return 0;
    }

    int number_ = -1;
    int slot_ = -1;
    std::mutex lock_;  // guards seen_: events arrive on several threads
    std::vector<SeenEvent> seen_;
};

// A minimal class file: this class `name`, super java/lang/Object, no members.
inline std::vector<uint8_t> minimalClass(const std::string& name) {
    // Magic, minor version 0, major version 52, then a constant pool count of 5. The format counts
    // one more than the entries present, so this means #1 to #4.
    std::vector<uint8_t> b = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 52, 0, 5};
    // Class files are big-endian: 0x0102 is written as 01, then 02.
    auto u2 = [&](unsigned v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto utf8 = [&](const std::string& s) {
        // Tag 1 marks a Utf8 entry. Its length is a 16-bit byte count, so a name may have at most
        // 65535 bytes.
        b.push_back(1);
        u2(static_cast<unsigned>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    // Tag 7 marks a Class entry, which refers to its name by index; the index may point forward,
    // as #1 does to #2.
    b.push_back(7), u2(2), utf8(name);                   // #1 Class #2
    b.push_back(7), u2(4), utf8("java/lang/Object");     // #3 Class #4
    // 0x21 is public plus the super flag. The four zeros are the counts of interfaces, fields,
    // methods and attributes.
    u2(0x21), u2(1), u2(3), u2(0), u2(0), u2(0), u2(0);  // access, this, super, no members
    return b;
}

#endif
