// Test agent: a JVM_OnLoad of its own over the real provider. It takes JVMPI 1.1 from GetEnv, enables
// the events its options name and writes every event to a log, one line each, for the tests to read.
// Options (comma-separated): log=<file>, events=<n>+<n>..., watch=<class>+<class>... (method, field
// and allocation detail only for those), rewrite=<class> / rewrite_malloc=<class> (hook replaces the
// text ORIGINAL in the class by REPLACED, through malloc_f or plain malloc), reserve=<n>+... (reserved
// at load), late=<n>+... (enabled at VM init), quiet (events are dropped:
// for timing the provider alone).
// The natives of the test class ProviderProbe are registered when that class is reported.
#include <jni.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jvmpi.h"

namespace {

// Filled in by JVM_OnLoad before it enables an event; the event handler and the natives use it
// without a null check.
JVMPI_Interface* jvmpi = nullptr;
FILE* log_file = nullptr;
std::mutex log_lock;  // guards log_file and the watch sets below
// Filled from the watch option at load. LogClassLoad turns a matching name into the class and
// method ids of the two sets below, which the later events are filtered by, since those events
// carry ids and not names.
std::set<std::string> watched_names;
std::set<uintptr_t> watched_methods;
std::set<uintptr_t> watched_classes;
// Objects whose allocation was logged, so that OBJ_FREE lines appear only for those.
std::set<uintptr_t> logged_objects;
// A later thread with the same name takes over the entry, so lookups find the one started last.
std::map<std::string, JNIEnv*> thread_envs;  // by thread name, for traces of other threads
std::string rewrite_class;
std::vector<int> late_events;  // enabled at VM init
bool rewrite_with_malloc = false;

uintptr_t W(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Takes log_lock itself, and a std::mutex cannot be locked twice by one thread. Callers must
// therefore release the lock first, which is why the functions below hold it in small inner blocks
// and log after them.
void Log(const std::string& line) {
    std::lock_guard<std::mutex> hold(log_lock);
    if (log_file == nullptr) return;
    std::fputs(line.c_str(), log_file);
    std::fputc('\n', log_file);
    // Flushed line by line, so that what was logged is in the file even if the process ends
    // abruptly, as it may after ProfilerExit.
    std::fflush(log_file);
}

// Names go into the log without blanks so that every line splits on blanks.
std::string Word(const char* text) {
    // A null name still yields a word, so the line keeps its number of fields. "Signal Dispatcher"
    // becomes "Signal_Dispatcher".
    if (text == nullptr) return "(null)";
    std::string word = text;
    for (char& c : word) {
        if (c == ' ') c = '_';
    }
    return word;
}

std::string Hex(uintptr_t value) {
    char buffer[32];
    // The # flag puts 0x before any value but zero: 255 gives 0xff, while 0 gives a bare 0.
    std::snprintf(buffer, sizeof buffer, "%#" PRIxPTR, value);
    return buffer;
}

// Locks for the lookup because other threads may be inserting into the set; like Log, it must not
// be called with log_lock held.
bool Watched(const std::set<uintptr_t>& set, uintptr_t value) {
    std::lock_guard<std::mutex> hold(log_lock);
    return set.count(value) != 0;
}

// Dump records are big-endian and not aligned, so they are read byte by byte: 00 00 01 02 gives
// 258. The bytes are widened before the shift to keep the top one out of a sign bit.
uint32_t Be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint64_t Be64(const unsigned char* p) {
    return (uint64_t{Be32(p)} << 32) | Be32(p + 4);
}

// ---- ProviderProbe natives ----

void JNICALL ProbeDumpMonitors(JNIEnv*, jclass) {
    // The dump itself comes to OnEvent, with JVMPI_REQUESTED_EVENT added to its type; only the
    // result of asking is logged here.
    jint result = jvmpi->RequestEvent(JVMPI_EVENT_MONITOR_DUMP, nullptr);
    Log("REQUEST_MONITOR_DUMP result=" + std::to_string(result));
}

void JNICALL ProbeHeapDump(JNIEnv*, jclass) {
    JVMPI_HeapDumpArg arg{JVMPI_DUMP_LEVEL_1};
    jint result = jvmpi->RequestEvent(JVMPI_EVENT_HEAP_DUMP, &arg);
    Log("REQUEST_HEAP_DUMP result=" + std::to_string(result));
}

void JNICALL ProbeCallTrace(JNIEnv* env, jclass, jint depth) {
    // The buffer must hold as many frames as the depth passed to GetCallTrace. A depth must not be
    // negative, since the cast would make it a huge size.
    std::vector<JVMPI_CallFrame> frames(static_cast<size_t>(depth));
    JVMPI_CallTrace trace{env, 0, frames.data()};
    jvmpi->GetCallTrace(&trace, depth);
    std::ostringstream line;
    line << "TRACE env=" << Hex(W(env)) << " frames=" << trace.num_frames;
    // Only the frames reported as filled are printed; with num_frames at zero or below the line
    // ends after the count.
    for (jint i = 0; i < trace.num_frames; ++i)
        line << " " << Hex(W(frames[static_cast<size_t>(i)].method_id)) << ":"
             << frames[static_cast<size_t>(i)].lineno;
    Log(line.str());
}

// The trace of another thread, named as its start event named it.
void JNICALL ProbeTraceOf(JNIEnv* env, jclass klass, jstring name) {
    const char* text = env->GetStringUTFChars(name, nullptr);
    JNIEnv* target = nullptr;
    {
        // The block ends the lock before ProbeCallTrace, which logs and would otherwise deadlock
        // on it.
        std::lock_guard<std::mutex> hold(log_lock);
        auto found = thread_envs.find(text);
        if (found != thread_envs.end()) target = found->second;
    }
    env->ReleaseStringUTFChars(name, text);
    // An unknown name still produces a TRACE line, with zeros, so a reader of the log can tell it
    // from a call that was not made.
    if (target == nullptr) {
        Log("TRACE env=0 frames=0");
        return;
    }
    ProbeCallTrace(target, klass, 64);
}

// A thread not named by any start event is asked for by an environment the VM never gave out.
jint ControlNamed(JNIEnv* env, jstring name, bool suspend) {
    const char* text = env->GetStringUTFChars(name, nullptr);
    JNIEnv* target = reinterpret_cast<JNIEnv*>(uintptr_t{0x10});
    {
        // Released before the provider is asked to stop or restart the thread, so other threads
        // can go on logging during that call.
        std::lock_guard<std::mutex> hold(log_lock);
        auto found = thread_envs.find(text);
        if (found != thread_envs.end()) target = found->second;
    }
    env->ReleaseStringUTFChars(name, text);
    // The provider's result goes back to the Java caller as it is and is not logged.
    return suspend ? jvmpi->SuspendThread(target) : jvmpi->ResumeThread(target);
}

jint JNICALL ProbeSuspend(JNIEnv* env, jclass, jstring name) {
    return ControlNamed(env, name, true);
}

jint JNICALL ProbeResume(JNIEnv* env, jclass, jstring name) {
    return ControlNamed(env, name, false);
}

void JNICALL ProbeCaller(JNIEnv* env, jclass) {
    Log("CALLER method=" + Hex(W(jvmpi->GetCallerMethod(env))));
}

void JNICALL ProbeTag(JNIEnv* env, jclass, jstring name, jobject object) {
    const char* text = env->GetStringUTFChars(name, nullptr);
    // Turns the object into an id and back. The reference that comes back is a different handle to
    // the same object, so the two are compared with IsSameObject and not as pointers. A null
    // result counts as a failed round trip.
    jobjectID id = jvmpi->jobject2jobjectID(object);
    jobject back = jvmpi->jobjectID2jobject(id);
    bool same = back != nullptr && env->IsSameObject(back, object);
    if (back != nullptr) env->DeleteLocalRef(back);
    Log("TAG name=" + Word(text) + " id=" + Hex(W(id)) + " roundtrip=" + (same ? "1" : "0"));
    env->ReleaseStringUTFChars(name, text);
}

jlong JNICALL ProbeCpuTime(JNIEnv*, jclass) {
    return jvmpi->GetCurrentThreadCpuTime();
}

void JNICALL ProbeRunGC(JNIEnv*, jclass) {
    jvmpi->RunGC();
}

// Runs on the thread made by CreateSystemThread and takes its argument as that thread's JNI
// environment, which it then uses to ask for the thread's object.
void SystemThreadBody(void* arg) {
    Log("SYSTEM_THREAD env=" + Hex(W(arg)) +
        " thread_object=" + Hex(W(jvmpi->GetThreadObject(static_cast<JNIEnv*>(arg)))));
}

jint JNICALL ProbeSystemThread(JNIEnv*, jclass, jint priority) {
    // A writable array because JVMPI declares the name as a plain char pointer.
    char name[] = "zv-system";
    return jvmpi->CreateSystemThread(name, priority, SystemThreadBody);
}

void JNICALL ProbeExit(JNIEnv*, jclass, jint code) {
    jvmpi->ProfilerExit(code);
}

void RegisterProbe(JNIEnv* env, jobjectID class_id) {
    // The id is turned into a local reference, which is deleted again once the natives are
    // registered.
    jclass klass = static_cast<jclass>(jvmpi->jobjectID2jobject(class_id));
    if (klass == nullptr) {
        Log("PROBE_REGISTERED ok=0");
        return;
    }
    // Each descriptor must match the Java declaration exactly, or RegisterNatives fails and ok=0
    // is logged. "(Ljava/lang/String;)I", for example, is a method that takes one String and
    // returns an int. The casts are there because JNINativeMethod has non-const char pointers.
    const JNINativeMethod natives[] = {
        {const_cast<char*>("dumpMonitors"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(ProbeDumpMonitors)},
        {const_cast<char*>("heapDump"), const_cast<char*>("()V"), reinterpret_cast<void*>(ProbeHeapDump)},
        {const_cast<char*>("callTrace"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(ProbeCallTrace)},
        {const_cast<char*>("traceOf"), const_cast<char*>("(Ljava/lang/String;)V"),
         reinterpret_cast<void*>(ProbeTraceOf)},
        {const_cast<char*>("caller"), const_cast<char*>("()V"), reinterpret_cast<void*>(ProbeCaller)},
        {const_cast<char*>("tag"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/Object;)V"),
         reinterpret_cast<void*>(ProbeTag)},
        {const_cast<char*>("cpuTime"), const_cast<char*>("()J"), reinterpret_cast<void*>(ProbeCpuTime)},
        {const_cast<char*>("runGC"), const_cast<char*>("()V"), reinterpret_cast<void*>(ProbeRunGC)},
        {const_cast<char*>("systemThread"), const_cast<char*>("(I)I"),
         reinterpret_cast<void*>(ProbeSystemThread)},
        {const_cast<char*>("exit"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(ProbeExit)},
        {const_cast<char*>("suspend"), const_cast<char*>("(Ljava/lang/String;)I"),
         reinterpret_cast<void*>(ProbeSuspend)},
        {const_cast<char*>("resume"), const_cast<char*>("(Ljava/lang/String;)I"),
         reinterpret_cast<void*>(ProbeResume)},
    };
    jint ok = env->RegisterNatives(klass, natives, sizeof natives / sizeof natives[0]);
    env->DeleteLocalRef(klass);
    Log(std::string("PROBE_REGISTERED ok=") + (ok == JNI_OK ? "1" : "0"));
}

// ---- events ----

void LogClassLoad(JVMPI_Event* event) {
    const auto& c = event->u.class_load;
    std::ostringstream line;
    line << "CLASS_LOAD name=" << Word(c.class_name) << " source=" << Word(c.source_name)
         << " interfaces=" << c.num_interfaces << " methods=" << c.num_methods
         << " statics=" << c.num_static_fields << " instances=" << c.num_instance_fields
         << " id=" << Hex(W(c.class_id)) << " env=" << Hex(W(event->env_id));
    Log(line.str());
    bool watched;
    {
        // The decision and the id inserts happen under one lock, but the detail lines wait until
        // it is released, since Log takes it again. The ids are in the sets before those lines are
        // written.
        std::lock_guard<std::mutex> hold(log_lock);
        watched = c.class_name != nullptr && watched_names.count(c.class_name) != 0;
        if (watched) {
            watched_classes.insert(W(c.class_id));
            for (jint i = 0; i < c.num_methods; ++i) watched_methods.insert(W(c.methods[i].method_id));
        }
    }
    if (watched) {
        for (jint i = 0; i < c.num_methods; ++i) {
            const JVMPI_Method& m = c.methods[i];
            // The owner is asked back from the provider by method id, so it can be compared with
            // the class id in the CLASS_LOAD line.
            Log("METHOD class=" + Word(c.class_name) + " name=" + Word(m.method_name) +
                " desc=" + Word(m.method_signature) + " first=" + std::to_string(m.start_lineno) +
                " last=" + std::to_string(m.end_lineno) + " id=" + Hex(W(m.method_id)) +
                " owner=" + Hex(W(jvmpi->GetMethodClass(m.method_id))));
        }
        for (jint i = 0; i < c.num_static_fields; ++i)
            Log("FIELD class=" + Word(c.class_name) + " kind=static name=" + Word(c.statics[i].field_name) +
                " desc=" + Word(c.statics[i].field_signature));
        for (jint i = 0; i < c.num_instance_fields; ++i)
            Log("FIELD class=" + Word(c.class_name) + " kind=instance name=" +
                Word(c.instances[i].field_name) + " desc=" + Word(c.instances[i].field_signature));
    }
    // Does not depend on the watch list: the probe gets its natives whenever its class is
    // reported.
    if (c.class_name != nullptr && std::strcmp(c.class_name, "ProviderProbe") == 0)
        RegisterProbe(event->env_id, c.class_id);
}

void Rewrite(JVMPI_Event* event) {
    auto& h = event->u.class_load_hook;
    // For any other class the event's new_class_data fields are left untouched.
    if (h.class_name == nullptr || rewrite_class != h.class_name) return;
    // The buffer is handed over through the event and is not freed here. It is as long as the
    // original, since the replacement does not change the size.
    auto* bytes = static_cast<unsigned char*>(rewrite_with_malloc
                                                  ? std::malloc(static_cast<size_t>(h.class_data_len))
                                                  : h.malloc_f(static_cast<unsigned>(h.class_data_len)));
    if (bytes == nullptr) return;
    std::memcpy(bytes, h.class_data, static_cast<size_t>(h.class_data_len));
    int replaced = 0;
    // Both words have 8 letters, so no length stored in the class changes. The bound keeps the
    // comparison inside the data: with 20 bytes the last start tried is 12.
    for (jint i = 0; i + 8 <= h.class_data_len; ++i) {
        if (std::memcmp(bytes + i, "ORIGINAL", 8) == 0) {
            std::memcpy(bytes + i, "REPLACED", 8);
            ++replaced;
        }
    }
    h.new_class_data = bytes;
    h.new_class_data_len = h.class_data_len;
    Log("HOOK_REWRITE class=" + Word(h.class_name) + " replaced=" + std::to_string(replaced));
}

// Reads records of a type byte, then four-byte monitor, owner, entry count and contending count,
// the contending ids, a waiting count and the waiting ids. The shortest is 1 + 5 * 4 = 21 bytes;
// two contending threads and one waiting make it 33. A record's length is known only from its
// counts, so the first malformed one ends the reading.
void LogMonitorDump(JVMPI_Event* event) {
    const auto* p = reinterpret_cast<const unsigned char*>(event->u.monitor_dump.begin);
    const auto* end = reinterpret_cast<const unsigned char*>(event->u.monitor_dump.end);
    int records = 0;
    bool well_formed = true;
    while (p < end) {
        if (end - p < 21 || p[0] != JVMPI_MONITOR_JAVA) {
            well_formed = false;
            break;
        }
        std::ostringstream line;
        line << "MONITOR monitor=" << Hex(Be32(p + 1)) << " owner=" << Hex(Be32(p + 5))
             << " entries=" << Be32(p + 9);
        uint32_t contending = Be32(p + 13);
        p += 17;
        // Compared in 64 bits, as a count of 0x40000000 times 4 would wrap to 0 in 32. The extra 4
        // leaves room for the waiting count read after the ids.
        if (static_cast<uint64_t>(end - p) < 4ull * contending + 4) {
            well_formed = false;
            break;
        }
        line << " contending=";
        // The ids are joined by '+', so the list stays one word of the line; p moves along with
        // the index and ends at the next field.
        for (uint32_t i = 0; i < contending; ++i, p += 4) line << (i ? "+" : "") << Hex(Be32(p));
        uint32_t waiting = Be32(p);
        p += 4;
        if (static_cast<uint64_t>(end - p) < 4ull * waiting) {
            well_formed = false;
            break;
        }
        line << " waiting=";
        for (uint32_t i = 0; i < waiting; ++i, p += 4) line << (i ? "+" : "") << Hex(Be32(p));
        // Written only once the whole record has been read, so a truncated one is neither logged
        // nor counted.
        Log(line.str());
        ++records;
    }
    Log("MONITOR_DUMP records=" + std::to_string(records) + " well_formed=" + (well_formed ? "1" : "0"));
}

void LogHeapDump(JVMPI_Event* event) {
    const auto* p = reinterpret_cast<const unsigned char*>(event->u.heap_dump.begin);
    const auto* end = reinterpret_cast<const unsigned char*>(event->u.heap_dump.end);
    long objects = 0, references = 0, watched_objects = 0, references_to_watched = 0;
    bool well_formed = true;
    std::set<uint64_t> watched_ids;
    while (p < end) {
        // An object record is 25 bytes: a type byte, the object id at 1, its class id at 9 and 8
        // more bytes that are not looked at here.
        if (p[0] == JVMPI_HEAP_OBJECT && end - p >= 25) {
            ++objects;
            if (Watched(watched_classes, Be64(p + 9))) {
                ++watched_objects;
                watched_ids.insert(Be64(p + 1));
            }
            p += 25;
        } else if (p[0] == JVMPI_HEAP_REFERENCE && end - p >= 17) {
            ++references;
            // The id at offset 9 is matched against watched objects seen so far, so a reference
            // counts only if the record of that object came earlier in the dump.
            if (watched_ids.count(Be64(p + 9))) ++references_to_watched;
            p += 17;
        } else {
            // An unknown type or a record cut off at the end stops the loop, because there is no
            // length to skip by; the totals up to there are still logged.
            well_formed = false;
            break;
        }
    }
    Log("HEAP_DUMP level=" + std::to_string(event->u.heap_dump.dump_level) +
        " objects=" + std::to_string(objects) + " references=" + std::to_string(references) +
        " watched_objects=" + std::to_string(watched_objects) + " references_to_watched=" +
        std::to_string(references_to_watched) + " well_formed=" + (well_formed ? "1" : "0"));
}

void HolderCheck(JNIEnv* env) {
    jclass holder = env->FindClass("com/vdx/zorvak/agentinfo/AgentInfo");
    // The && chain stops at the first failed lookup. That matters because a failed one leaves an
    // exception pending, and further lookups must not be made with it.
    bool ok = holder != nullptr && env->GetStaticFieldID(holder, "profile", "Z") != nullptr &&
              env->GetStaticMethodID(holder, "lineExecute", "(I)V") != nullptr;
    // Cleared here so that the exception does not stay pending on the thread that delivered the
    // event.
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (holder != nullptr) env->DeleteLocalRef(holder);
    Log(std::string("HOLDER found=") + (ok ? "1" : "0"));
}

void JNICALL OnEvent(JVMPI_Event* event) {
    // Starts with a blank so that it can be appended to a line as its last field; it names the
    // environment of the event, not always that of the thread the event is about.
    const std::string env = " env=" + Hex(W(event->env_id));
    switch (event->event_type) {
        case JVMPI_EVENT_CLASS_LOAD:
            LogClassLoad(event);
            break;
        case JVMPI_EVENT_CLASS_LOAD_HOOK:
            Rewrite(event);
            break;
        case JVMPI_EVENT_METHOD_ENTRY:
        case JVMPI_EVENT_METHOD_EXIT:
            // Filtered before the line is built: these events come for any method, and only those
            // of watched classes are wanted.
            if (Watched(watched_methods, W(event->u.method.method_id)))
                Log(std::string(event->event_type == JVMPI_EVENT_METHOD_ENTRY ? "METHOD_ENTRY"
                                                                              : "METHOD_EXIT") +
                    " method=" + Hex(W(event->u.method.method_id)) + env);
            break;
        case JVMPI_EVENT_METHOD_ENTRY2:
            if (Watched(watched_methods, W(event->u.method_entry2.method_id)))
                Log("METHOD_ENTRY2 method=" + Hex(W(event->u.method_entry2.method_id)) +
                    " object=" + Hex(W(event->u.method_entry2.obj_id)) + env);
            break;
        case JVMPI_EVENT_OBJECT_ALLOC: {
            const auto& a = event->u.obj_alloc;
            if (!Watched(watched_classes, W(a.class_id))) break;
            {
                // Remembered before the line is logged, so that the free of this object is
                // recognised later; the inner block gives up the lock before Log takes it.
                std::lock_guard<std::mutex> hold(log_lock);
                logged_objects.insert(W(a.obj_id));
            }
            Log("OBJ_ALLOC class=" + Hex(W(a.class_id)) + " kind=" + std::to_string(a.is_array) +
                " size=" + std::to_string(a.size) + " object=" + Hex(W(a.obj_id)) + env);
            break;
        }
        case JVMPI_EVENT_OBJECT_FREE:
            if (Watched(logged_objects, W(event->u.obj_free.obj_id)))
                Log("OBJ_FREE object=" + Hex(W(event->u.obj_free.obj_id)) + env);
            break;
        case JVMPI_EVENT_THREAD_START: {
            const auto& t = event->u.thread_start;
            {
                std::lock_guard<std::mutex> hold(log_lock);
                // Stores the environment of the thread that starts, which need not be the one in
                // the event's env_id. ProbeTraceOf and ControlNamed look it up by the unchanged
                // name, not by the form Word gives it.
                if (t.thread_name != nullptr) thread_envs[t.thread_name] = t.thread_env_id;
            }
            Log("THREAD_START name=" + Word(t.thread_name) + " group=" + Word(t.group_name) +
                " parent=" + Word(t.parent_name) + " thread=" + Hex(W(t.thread_id)) +
                " thread_env=" + Hex(W(t.thread_env_id)) + env);
            break;
        }
        case JVMPI_EVENT_THREAD_END:
            Log("THREAD_END" + env);
            break;
        case JVMPI_EVENT_MONITOR_CONTENDED_ENTER:
        case JVMPI_EVENT_MONITOR_CONTENDED_ENTERED:
            Log(std::string(event->event_type == JVMPI_EVENT_MONITOR_CONTENDED_ENTER
                                ? "MONITOR_CONTENDED_ENTER"
                                : "MONITOR_CONTENDED_ENTERED") +
                " object=" + Hex(W(event->u.monitor.object)) + env);
            break;
        case JVMPI_EVENT_MONITOR_WAIT:
        case JVMPI_EVENT_MONITOR_WAITED:
            Log(std::string(event->event_type == JVMPI_EVENT_MONITOR_WAIT ? "MONITOR_WAIT"
                                                                          : "MONITOR_WAITED") +
                " object=" + Hex(W(event->u.monitor_wait.object)) +
                " timeout=" + std::to_string(event->u.monitor_wait.timeout) + env);
            break;
        case JVMPI_EVENT_GC_START:
            Log("GC_START" + env);
            break;
        case JVMPI_EVENT_GC_FINISH:
            Log("GC_FINISH" + env);
            break;
        case JVMPI_EVENT_JVM_INIT_DONE:
            Log("INIT_DONE" + env);
            // Done at this event because FindClass needs an initialised VM, which JVM_OnLoad does
            // not have yet.
            HolderCheck(event->env_id);
            // A refusal here is only logged, unlike in JVM_OnLoad, where a failed enable for the
            // events option ends the load.
            for (int late : late_events)
                Log("LATE event=" + std::to_string(late) +
                    " result=" + std::to_string(jvmpi->EnableEvent(late, nullptr)));
            break;
        case JVMPI_EVENT_JVM_SHUT_DOWN:
            Log("SHUT_DOWN" + env);
            break;
        // A requested dump carries the flag in its type, so the bare dump type would not match and
        // would be logged as OTHER.
        case JVMPI_EVENT_MONITOR_DUMP | JVMPI_REQUESTED_EVENT:
            LogMonitorDump(event);
            break;
        case JVMPI_EVENT_HEAP_DUMP | JVMPI_REQUESTED_EVENT:
            LogHeapDump(event);
            break;
        default:
            // Types without a case still leave a line, so that an unexpected event shows up in the
            // log.
            Log("OTHER type=" + std::to_string(event->event_type));
            break;
    }
}

void JNICALL IgnoreEvent(JVMPI_Event*) {}

// Empty parts are dropped: "5++7" gives "5" and "7", and an empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

}  // namespace

// Parses the options, opens the log, fetches the interface, installs the handler and only then
// enables events. Each step relies on the one before; a JNI_ERR from any of them makes the VM give
// up starting.
extern "C" JNIEXPORT jint JNICALL JVM_OnLoad(JavaVM* vm, char* options, void*) {
    std::string log_path;
    std::vector<int> events;
    std::vector<int> tries;     // events whose enabling and requesting is only logged
    std::vector<int> reserves;  // events reserved at load for enabling later
    bool quiet = false;
    for (const std::string& option : Split(options == nullptr ? "" : options, ',')) {
        // "log=a.txt" has its '=' at 3 and gives key "log" and value "a.txt". Without one, as in
        // "quiet", find returns npos, and substr takes the whole option as the key. Options are
        // split at commas first, so a value cannot contain one.
        size_t equals = option.find('=');
        std::string key = option.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
        if (key == "log") log_path = value;
        if (key == "events") {
            for (const std::string& n : Split(value, '+')) events.push_back(std::atoi(n.c_str()));
        }
        if (key == "watch") {
            for (const std::string& n : Split(value, '+')) watched_names.insert(n);
        }
        if (key == "quiet") quiet = true;  // events go nowhere: what remains is the provider's own cost
        if (key == "reserve") {
            for (const std::string& n : Split(value, '+')) reserves.push_back(std::atoi(n.c_str()));
        }
        if (key == "late") {
            for (const std::string& n : Split(value, '+')) late_events.push_back(std::atoi(n.c_str()));
        }
        if (key == "try") {
            for (const std::string& n : Split(value, '+')) tries.push_back(std::atoi(n.c_str()));
        }
        // There is one class to rewrite: the last of these options decides both the name and the
        // allocator.
        if (key == "rewrite" || key == "rewrite_malloc") {
            rewrite_class = value;
            rewrite_with_malloc = key == "rewrite_malloc";
        }
    }
    // Opened before GetEnv so that a refused interface can be reported in it.
    log_file = std::fopen(log_path.c_str(), "w");
    if (log_file == nullptr) return JNI_ERR;
    if (vm->GetEnv(reinterpret_cast<void**>(&jvmpi), JVMPI_VERSION_1_1) != JNI_OK) {
        Log("GETENV jvmpi=0");
        return JNI_ERR;
    }
    void* jvmpi_1_0 = nullptr;
    // Asking for version 1.0 is expected to give the very same interface pointer as 1.1, not just
    // to succeed.
    bool grants_1_0 = vm->GetEnv(&jvmpi_1_0, JVMPI_VERSION_1) == JNI_OK && jvmpi_1_0 == jvmpi;
    void* jvmti = nullptr;
    // Checks that GetEnv still answers a request for another interface; the result is only tested
    // and not used further.
    bool passes_on = vm->GetEnv(&jvmti, 0x300B0000 /* JVMTI 11 */) == JNI_OK && jvmti != nullptr;
    Log("GETENV jvmpi=1 version=" + Hex(static_cast<uint32_t>(jvmpi->version)) +
        " v1_0=" + (grants_1_0 ? "1" : "0") + " other=" + (passes_on ? "1" : "0"));
    // Installed before the first EnableEvent, since events may arrive as soon as they are enabled.
    // In quiet mode OnEvent never runs, so the probe's natives are not registered and the late
    // events are not enabled either.
    jvmpi->NotifyEvent = quiet ? IgnoreEvent : OnEvent;
    for (int event : events) {
        jint result = jvmpi->EnableEvent(event, nullptr);
        Log("ENABLE event=" + std::to_string(event) + " result=" + std::to_string(result));
        // A test that names an event here depends on it, so a refusal fails the load; the reserve
        // and try lists below only log their results.
        if (result != JVMPI_SUCCESS) return JNI_ERR;
    }
    // Reserving happens at load, while the enabling that the late option asks for follows at
    // JVMPI_EVENT_JVM_INIT_DONE.
    for (int event : reserves)
        Log("RESERVE event=" + std::to_string(event) +
            " result=" + std::to_string(jvmpi->ReserveEvent(event)));
    for (int event : tries) {
        Log("TRY event=" + std::to_string(event) +
            " enable=" + std::to_string(jvmpi->EnableEvent(event, nullptr)) +
            " request=" + std::to_string(jvmpi->RequestEvent(event, nullptr)));
    }
    return JNI_OK;
}
