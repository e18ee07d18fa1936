// The profiler client, loaded by the agent as the "profiler" library (-zv_function=profile or
// performance). Each thread builds its own call-context tree from its method entries and exits: by
// default from the program's classes rewritten to call the agent's natives (bytecode), or, with
// -zv_profile_methods=vm, from the VM's method events (every method, the JDK's too). At each snapshot and
// at program exit it joins the threads' trees under the agent's suspension and writes a profile
// snapshot (".zvp"). Filters from the viewer (event 23) hide what matching methods call. Under
// -zv_socket it connects to the viewer, names each snapshot it writes to it, and holds the program's
// end until the viewer has closed its window.
// Dispatch runs on many threads at once: each thread changes only its own tree, inside the agent's
// delivery bracket; the list of trees has its own lock; the suspension keeps every tree still while a
// snapshot copies them.
#include <jni.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boot_class.h"
#include "class_rewrite.h"
#include "client_words.h"
#include "companion_clients.h"
#include "output_place.h"
#include "profile_image.h"
#include "profiler_rewriter.h"
#include "record_stream.h"
#include "rewritten_methods.h"
#include "thread_tree.h"
#include "ut_options.h"
#include "ut_thread.h"
#include "ut_timing.h"
#include "viewer_link.h"
#include "zvapi.h"
#include "zvtables.h"

extern const unsigned char kProfilerRuntimeClass[];
extern const size_t kProfilerRuntimeClass_size;

namespace {

using zvclient::wallMillis;
using zvprofiler::ThreadTree;

enum class Methods { kBytecode, kVm };

// The profiler's own calls from rewritten code reach it through the agent as this event, which the
// agent itself never sends, so that they run inside the delivery bracket like the method events.
constexpr int32_t kProbeCallEvent = ZVAPI_EVENT_RESERVED_18;

struct ProbeCall {
    enum Kind { kCaught, kParked, kUnparked } kind;
    int32_t number;
};

struct ThreadEntry {
    ThreadTree tree;
    std::string name;  // set by the thread's start event
};

// Never destroyed: daemon threads may still deliver events while the process runs its exit handlers.
struct State {
    Methods methods = Methods::kBytecode;
    std::string holder;
    std::atomic<bool> runtimeReady{false};
    std::atomic<bool> stopped{false};  // between program-stopped and program-started: suspended already
    std::atomic<long> refusedClasses{0};
    std::atomic<int64_t> startMillis{0}, clearMillis{0};
    zvclient::RewrittenMethods rewritten;
    zvprofiler::ParkingSites parking;

    std::mutex treesLock;  // guards trees
    std::vector<std::unique_ptr<ThreadEntry>> trees;

    std::mutex filtersLock;                                  // guards filters
    std::vector<std::pair<UT_Regexp*, UT_Regexp*>> filters;  // class pattern, method pattern (null: any)
};
State& state = *new State();

thread_local ThreadEntry* currentEntry = nullptr;

int64_t now() {
    int64_t cycles = 0;
    UT_GetElapsedTime(&cycles);
    return cycles;
}

ThreadEntry& current() {
    if (currentEntry != nullptr) return *currentEntry;
    auto entry = std::make_unique<ThreadEntry>();
    currentEntry = entry.get();
    std::lock_guard<std::mutex> hold(state.treesLock);
    state.trees.push_back(std::move(entry));
    return *currentEntry;
}

// ---- filters ----

bool matches(const std::pair<UT_Regexp*, UT_Regexp*>& filter, const ZVAPI_Method* method) {
    const char* owner = method->owner != nullptr ? method->owner->name : nullptr;
    if (owner == nullptr || method->name == nullptr || !UT_RegexpMatch(filter.first, owner)) return false;
    return filter.second == nullptr || UT_RegexpMatch(filter.second, method->name);
}

void markFiltered(ZVAPI_Method* method) {
    std::lock_guard<std::mutex> hold(state.filtersLock);
    for (const auto& filter : state.filters) {
        if (matches(filter, method))
            __atomic_or_fetch(&method->filterFlags, ZVAPI_METHOD_FILTERED, __ATOMIC_RELAXED);
    }
}

void addFilter(const char* classPattern, const char* methodPattern) {
    if (classPattern == nullptr || *classPattern == '\0') return;
    UT_Regexp* cls = UT_RegexpMakeExpr(classPattern, 0);
    UT_Regexp* method =
        methodPattern != nullptr && *methodPattern != '\0' ? UT_RegexpMakeExpr(methodPattern, 0) : nullptr;
    {
        std::lock_guard<std::mutex> hold(state.filtersLock);
        state.filters.push_back({cls, method});
    }
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    for (ZVAPI_Iterator* it = AG_GetMethods(nullptr); it != nullptr; it = AG_GetMethods(it))
        markFiltered(static_cast<ZVAPI_Method*>(it->item));
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
}

// ---- method keys and names ----

// Node keys: a method record's address (even), a parking site's number times two plus one, 0 unknown.
ThreadTree::Key keyOf(const ZVAPI_Method* method) {
    return reinterpret_cast<ThreadTree::Key>(method);
}
ThreadTree::Key parkingKey(int32_t site) {
    return (static_cast<ThreadTree::Key>(site) << 1) | 1;
}

zvprofiler::SymbolMethod symbolOf(ThreadTree::Key key) {
    zvprofiler::SymbolMethod m;
    if (key & 1) {
        zvprofiler::ParkingSites::Site site;
        if (state.parking.site(static_cast<int32_t>(key >> 1), &site)) {
            m.className = site.owner;
            m.name = site.name;
            m.descriptor = site.descriptor;
            return m;
        }
    } else if (key != 0) {
        const auto* method = reinterpret_cast<const ZVAPI_Method*>(key);
        if (method->owner != nullptr && method->owner->name != nullptr) m.className = method->owner->name;
        if (method->owner != nullptr && method->owner->sourceName != nullptr)
            m.sourceFile = method->owner->sourceName;
        m.name = method->name != nullptr ? method->name : "";
        m.descriptor = method->descriptor != nullptr ? method->descriptor : "";
        m.firstLine = method->firstLine;
        m.lineCount = method->lineCount;
        return m;
    }
    m.className = "<unknown>";
    m.name = "<unknown>";
    m.descriptor = "()";
    return m;
}

// ---- snapshots ----

std::string threadName(const ThreadEntry& entry, size_t index) {
    return entry.name.empty() ? "thread " + std::to_string(index + 1) : entry.name;
}

void writeSnapshot(const char* name) {
    // Every tree holds still while it is copied: under a suspension no other thread is inside a
    // delivery. A stopped program (the viewer's breakpoint) is suspended already.
    bool suspend = !state.stopped.load();
    if (suspend) AG_Suspend();
    int64_t at = now();
    std::vector<zvprofiler::ThreadProfile> threads;
    {
        std::lock_guard<std::mutex> hold(state.treesLock);
        for (size_t i = 0; i < state.trees.size(); ++i)
            threads.push_back({threadName(*state.trees[i], i), state.trees[i]->tree.closedAt(at)});
    }
    if (suspend) AG_Resume();

    zvclient::RunFacts run{"profiler", state.startMillis.load(), state.clearMillis.load(), wallMillis()};
    zvprofiler::ProfileImage image;
    std::string why;
    std::string path;
    if (zvprofiler::buildProfileImage(threads, symbolOf, run, &image, &why))
        path = zvprofiler::writeProfileSnapshot(image, zvclient::outputPlace(name), &why);
    if (path.empty())
        std::fprintf(stderr, "zorvak profiler: the profile snapshot was not written: %s\n", why.c_str());
    else
        zvclient::announceSnapshot(path);
}

void clearData() {
    bool suspend = !state.stopped.load();
    if (suspend) AG_Suspend();
    int64_t at = now();
    {
        std::lock_guard<std::mutex> hold(state.treesLock);
        for (auto& entry : state.trees) entry->tree.clear(at);
    }
    if (suspend) AG_Resume();
    state.clearMillis.store(wallMillis());
}

// ---- rewriting and the runtime class ----

void rewrite(ZVAPI_ClassLoadHook* hook) {
    if (!state.runtimeReady.load(std::memory_order_acquire)) return;
    zvprofiler::ProfilerRewriter editor(state.holder, state.rewritten.numbers(), state.parking);
    zvclient::ClassFacts facts;
    std::string why;
    zvclient::RewriteOutcome outcome = zvclient::rewriteAtHook(hook, editor, &facts, &why);
    if (outcome == zvclient::RewriteOutcome::kRefused) {
        if (state.refusedClasses.fetch_add(1) < 10)
            std::fprintf(stderr, "zorvak profiler: class %s is not profiled: %s\n",
                         facts.name.empty() ? "?" : facts.name.c_str(), why.c_str());
        return;
    }
    if (outcome != zvclient::RewriteOutcome::kRewritten) return;
    for (const std::string& note : editor.notes())
        std::fprintf(stderr, "zorvak profiler: %s\n", note.c_str());
    state.rewritten.rewritten(editor.className(), editor.methods());
}

void deliverProbeCall(ProbeCall call) {
    ZVAPI_Event event{};
    event.id = kProbeCallEvent;
    event.payload.instanceList.request = &call;
    AG_DispatchEvent(&event);
}

void JNICALL caughtNative(JNIEnv*, jclass, jint method) {
    deliverProbeCall({ProbeCall::kCaught, method});
}
void JNICALL parkedNative(JNIEnv*, jclass, jint site) {
    deliverProbeCall({ProbeCall::kParked, site});
}
void JNICALL unparkedNative(JNIEnv*, jclass) {
    deliverProbeCall({ProbeCall::kUnparked, 0});
}

void instrumentationReady(JNIEnv* env) {
    const JNINativeMethod natives[] = {
        {const_cast<char*>("caught"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(&caughtNative)},
        {const_cast<char*>("parked"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(&parkedNative)},
        {const_cast<char*>("unparked"), const_cast<char*>("()V"), reinterpret_cast<void*>(&unparkedNative)},
    };
    std::string why;
    if (!zvclient::defineBootClass(env, zvprofiler::kRuntimeClass, kProfilerRuntimeClass,
                                   kProfilerRuntimeClass_size, natives, 3, &why)) {
        std::fprintf(stderr, "zorvak profiler: no class is profiled: %s\n", why.c_str());
        return;
    }
    state.runtimeReady.store(true, std::memory_order_release);
}

void probeCall(const ProbeCall& call) {
    ThreadTree& tree = current().tree;
    switch (call.kind) {
        case ProbeCall::kCaught: {
            ZVAPI_Method* method = state.rewritten.method(call.number);
            if (method != nullptr) tree.unwindTo(keyOf(method), now());
            break;
        }
        case ProbeCall::kParked:
            tree.parkStart(parkingKey(call.number), now());
            break;
        case ProbeCall::kUnparked:
            tree.parkEnd(now());
            break;
    }
}

// ---- dispatch ----

int32_t dispatch(ZVAPI_Event* event) {
    switch (event->id) {
        case ZVAPI_EVENT_METHOD_ENTRY: {
            int64_t at = now();
            const ZVAPI_Method* method = event->payload.methodEntry.method;
            bool filtered = method != nullptr && (method->filterFlags & ZVAPI_METHOD_FILTERED) != 0;
            current().tree.enter(keyOf(method), filtered, at);
            break;
        }
        case ZVAPI_EVENT_METHOD_EXIT:
            current().tree.exit(now());
            break;
        case kProbeCallEvent:
            probeCall(*static_cast<const ProbeCall*>(event->payload.instanceList.request));
            break;
        case ZVAPI_EVENT_OBJECT_ALLOC:
            if (event->payload.objectAlloc.alloc != nullptr && event->payload.objectAlloc.alloc->size > 0)
                current().tree.allocated(static_cast<uint64_t>(event->payload.objectAlloc.alloc->size));
            break;
        case ZVAPI_EVENT_CLASS_LOAD: {
            ZVAPI_Class* cls = event->payload.classLoad.klass;
            if (cls == nullptr) break;
            state.rewritten.reported(cls);
            for (int32_t i = 0; i < cls->methodCount; ++i) {
                if (cls->methods[i] != nullptr) markFiltered(cls->methods[i]);
            }
            break;
        }
        case ZVAPI_EVENT_THREAD_START:
            if (event->payload.threadStart.thread != nullptr &&
                event->payload.threadStart.thread->name != nullptr)
                current().name = event->payload.threadStart.thread->name;
            break;
        case ZVAPI_EVENT_THREAD_END:
            // The VM may attach another Java thread to the same system thread (the launcher's main
            // thread comes back as DestroyJavaVM): that one gets a tree of its own.
            if (currentEntry != nullptr) current().tree.exitAll(now());
            currentEntry = nullptr;
            break;
        case ZVAPI_EVENT_CLASS_LOAD_HOOK:
            rewrite(event->payload.classLoadHook.hook);
            break;
        case ZVAPI_EVENT_INSTRUMENTATION_READY:
            instrumentationReady(static_cast<JNIEnv*>(event->payload.instrumentationReady.environment));
            break;
        case ZVAPI_EVENT_ADD_FILTER:
            addFilter(event->payload.addFilter.first, event->payload.addFilter.second);
            break;
        case ZVAPI_EVENT_PROGRAM_STOPPED:
            state.stopped.store(true);
            break;
        case ZVAPI_EVENT_PROGRAM_STARTED:
            state.stopped.store(false);
            break;
        case ZVAPI_EVENT_SNAPSHOT:
            writeSnapshot(event->payload.snapshot.name);
            break;
        case ZVAPI_EVENT_CLEAR_DATA:
            clearData();
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            writeSnapshot(nullptr);
            zvclient::viewerProgramEnds();
            break;
        case ZVAPI_EVENT_VM_INIT:
            zvclient::connectViewer();
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

extern "C" int Zorvak_Initialize(char** words) {
    state.startMillis.store(wallMillis());
    UT_GetClockRate();  // cycle times are 0 until the rate is known
    int32_t client = AG_RegisterDll("profiler", dispatch);
    if (client < 0) return 0;
    zvclient::warnUnknownWords(words, client);
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table != nullptr && table->getKODEXClass != nullptr && table->getKODEXClass() != nullptr)
        state.holder = table->getKODEXClass();

    std::string methods = zvclient::wordValue(words, zvclient::kProfileMethodsWord, "bytecode");
    if (methods != "bytecode" && methods != "vm")
        std::fprintf(stderr, "zorvak profiler: %s=%s is neither bytecode nor vm; bytecode is used\n",
                     zvclient::kProfileMethodsWord, methods.c_str());
    state.methods = methods == "vm" || state.holder.empty() ? Methods::kVm : Methods::kBytecode;
    // On HotSpot the agent starts with the VM's method events; bytecode events switch to the natives
    // (which timing data makes the agent register).
    if (state.methods == Methods::kBytecode)
        AG_SetInstrumentation(ZVAPI_INSTR_TIMING | ZVAPI_INSTR_OFFER_CLASSES | ZVAPI_INSTR_KODEX_METHODS,
                              ZVAPI_INSTR_JVMPI_METHODS);
    else
        AG_SetInstrumentation(ZVAPI_INSTR_TIMING | ZVAPI_INSTR_JVMPI_METHODS, ZVAPI_INSTR_KODEX_METHODS);

    // Class loads make the method records that entries carry and that filters mark.
    std::vector<int32_t> events = {
        ZVAPI_EVENT_CLASS_LOAD,      ZVAPI_EVENT_METHOD_ENTRY,    ZVAPI_EVENT_METHOD_EXIT,
        ZVAPI_EVENT_THREAD_START,    ZVAPI_EVENT_THREAD_END,      ZVAPI_EVENT_ADD_FILTER,
        ZVAPI_EVENT_PROGRAM_STOPPED, ZVAPI_EVENT_PROGRAM_STARTED, ZVAPI_EVENT_SNAPSHOT,
        ZVAPI_EVENT_CLEAR_DATA,      ZVAPI_EVENT_PROGRAM_EXIT,    ZVAPI_EVENT_VM_INIT};
    if (state.methods == Methods::kBytecode) {
        for (int32_t id : {int32_t{ZVAPI_EVENT_CLASS_LOAD_HOOK}, int32_t{ZVAPI_EVENT_INSTRUMENTATION_READY},
                           kProbeCallEvent})
            events.push_back(id);
    }
    if (AG_GetInstrumentation() & ZVAPI_INSTR_HEAP) events.push_back(ZVAPI_EVENT_OBJECT_ALLOC);
    for (int32_t id : events) AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    zvclient::loadCompanions(words, "profiler");
    return 1;
}
