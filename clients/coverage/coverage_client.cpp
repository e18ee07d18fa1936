// The coverage client, loaded by the agent as the "coverage" library (-zv_function=coverage, or
// -zv_with=coverage beside the profiler). It rewrites every class of the program as it loads, with
// array probes (the default) or native probes (-zv_coverage_probes=native), and at each snapshot and at
// program exit writes a coverage snapshot (".zvc") with each method's invocations and each line's hits.
// Native probes need the method events and the line events, which the agent gives to one client only
// (line events to client 0): beside a client that took them first, array probes are used instead.
// Dispatch runs on many threads at once: loader threads rewrite at once (sharing the store's slot and
// number counters), the store and the native index have their own locks, counting takes none, and
// each thread's method stack is its own.
#include <jni.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "class_rewrite.h"
#include "client_words.h"
#include "companion_clients.h"
#include "counter_runtime.h"
#include "coverage_rewriter.h"
#include "coverage_snapshot_writer.h"
#include "coverage_store.h"
#include "method_stack.h"
#include "output_place.h"
#include "record_stream.h"
#include "zvapi.h"

namespace {

using zvclient::wallMillis;
using zvcoverage::ClassCoverage;
using zvcoverage::CoverageStore;
using zvcoverage::MethodCoverage;
using zvcoverage::ProbeMode;

// Never destroyed: daemon threads may still deliver events while the process runs its exit handlers.
CoverageStore& store = *new CoverageStore();
ProbeMode mode = ProbeMode::kArray;
std::string holder;                     // the class of the agent's natives; set at start-up
std::atomic<bool> runtimeReady{false};  // CoverageCounters is defined: classes may be rewritten
std::atomic<long> refusedClasses{0};
std::atomic<int64_t> startMillis{0}, clearMillis{0};

thread_local zvcoverage::MethodStack methodStack;

JNIEnv* currentEnv() {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    return table != nullptr && table->getJNIEnv != nullptr ? static_cast<JNIEnv*>(table->getJNIEnv())
                                                           : nullptr;
}

// Native probes: which layout belongs to the agent's record of each rewritten class. Classes are
// rewritten, then reported by the agent, in the same order for one name.
class NativeMethodIndex {
  public:
    void rewritten(const ClassCoverage* layout) {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_[layout->name].push_back(layout);
    }

    // Points each method record of a reported class at its layout (its clientData word).
    void reported(ZVAPI_Class* cls) {
        if (cls == nullptr || cls->name == nullptr) return;
        std::string name = cls->name;
        size_t numbered = name.find(" (");  // the agent numbers a name loaded twice: "a/B (2)"
        if (numbered != std::string::npos) name.resize(numbered);
        const ClassCoverage* layout = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto found = waiting_.find(name);
            if (found == waiting_.end() || found->second.empty()) return;
            layout = found->second.front();
            found->second.pop_front();
        }
        for (int32_t i = 0; i < cls->methodCount; ++i) {
            ZVAPI_Method* method = cls->methods[i];
            if (method == nullptr || method->name == nullptr || method->descriptor == nullptr) continue;
            for (const MethodCoverage& m : layout->methods) {
                if (m.name != method->name || m.descriptor != method->descriptor) continue;
                __atomic_store_n(&method->clientData, reinterpret_cast<uintptr_t>(&m), __ATOMIC_RELEASE);
                break;
            }
        }
    }

  private:
    std::mutex lock_;  // guards waiting_
    std::unordered_map<std::string, std::deque<const ClassCoverage*>> waiting_;
};

NativeMethodIndex& nativeIndex = *new NativeMethodIndex();

void rewrite(ZVAPI_ClassLoadHook* hook) {
    if (!runtimeReady.load(std::memory_order_acquire)) return;
    auto wanted = [](const zvclient::ClassFacts& facts) { return !zvclient::isPlatformClass(facts.name); };
    zvclient::ClassFacts facts;
    std::string why;
    zvcoverage::CoverageRewriter editor(mode, holder, store.nextSlot(), store.methodNumbers(), wanted);
    zvclient::RewriteOutcome outcome = zvclient::rewriteAtHook(hook, editor, &facts, &why);
    if (outcome == zvclient::RewriteOutcome::kRefused) {
        if (refusedClasses.fetch_add(1) < 10)
            std::fprintf(stderr, "zorvak coverage: class %s is not counted: %s\n",
                         facts.name.empty() ? "?" : facts.name.c_str(), why.c_str());
        return;
    }
    if (outcome != zvclient::RewriteOutcome::kRewritten) return;
    for (const std::string& note : editor.notes())
        std::fprintf(stderr, "zorvak coverage: %s\n", note.c_str());
    const ClassCoverage* published = store.publish(std::move(editor.layout()));
    if (published != nullptr && mode == ProbeMode::kNative) nativeIndex.rewritten(published);
}

void registerCounts(uint32_t slot, void* array) {
    store.addArray(slot, array);
}

void caught(int32_t method) {
    methodStack.caught(method);
}

void instrumentationReady(JNIEnv* env) {
    std::string why;
    if (env == nullptr || !zvcoverage::defineCounterRuntime(env, {registerCounts, caught}, &why)) {
        std::fprintf(stderr, "zorvak coverage: no class is counted: %s\n",
                     env == nullptr ? "no JNI environment at start-up" : why.c_str());
        return;
    }
    runtimeReady.store(true, std::memory_order_release);
}

const MethodCoverage* methodOf(const ZVAPI_Method* method) {
    if (method == nullptr) return nullptr;
    return reinterpret_cast<const MethodCoverage*>(__atomic_load_n(&method->clientData, __ATOMIC_ACQUIRE));
}

void entered(const ZVAPI_Method* method) {
    const MethodCoverage* m = methodOf(method);
    methodStack.entered(m);
    if (m != nullptr) CoverageStore::count(m->owner, m->entryCounter);
}

void lineRan(uint32_t line) {
    const MethodCoverage* m = methodStack.top();
    if (m == nullptr) return;
    int32_t counter = m->counterFor(static_cast<int32_t>(line));
    if (counter >= 0) CoverageStore::count(m->owner, static_cast<uint32_t>(counter));
}

std::vector<zvcoverage::ClassCounts> currentCounts() {
    JNIEnv* env = mode == ProbeMode::kArray ? currentEnv() : nullptr;
    return store.counts([env](void* array, std::vector<uint64_t>& sums) {
        if (env != nullptr) zvcoverage::addCounts(env, array, sums);
    });
}

void writeSnapshot(const char* name) {
    zvclient::RunFacts run{"coverage", startMillis.load(), clearMillis.load(), wallMillis()};
    std::string why;
    std::string path =
        zvcoverage::writeCoverageSnapshot(currentCounts(), run, zvclient::outputPlace(name), &why);
    if (path.empty())
        std::fprintf(stderr, "zorvak coverage: the coverage snapshot was not written: %s\n", why.c_str());
}

void clearData() {
    JNIEnv* env = currentEnv();
    store.clear([env](void* array) {
        if (env != nullptr) zvcoverage::clearCounts(env, array);
    });
    clearMillis.store(wallMillis());
}

int32_t dispatch(ZVAPI_Event* event) {
    switch (event->id) {
        case ZVAPI_EVENT_METHOD_ENTRY:
            entered(event->payload.methodEntry.method);
            break;
        case ZVAPI_EVENT_METHOD_EXIT:
            methodStack.exited();
            break;
        case ZVAPI_EVENT_LINE_EXECUTE:
            lineRan(event->payload.lineExecute.line);
            break;
        case ZVAPI_EVENT_CLASS_LOAD_HOOK:
            rewrite(event->payload.classLoadHook.hook);
            break;
        case ZVAPI_EVENT_CLASS_LOAD:
            if (mode == ProbeMode::kNative) nativeIndex.reported(event->payload.classLoad.klass);
            break;
        case ZVAPI_EVENT_INSTRUMENTATION_READY:
            instrumentationReady(static_cast<JNIEnv*>(event->payload.instrumentationReady.environment));
            break;
        case ZVAPI_EVENT_SNAPSHOT:
            writeSnapshot(event->payload.snapshot.name);
            break;
        case ZVAPI_EVENT_CLEAR_DATA:
            clearData();
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            writeSnapshot(nullptr);
            break;
        default:
            break;
    }
    return 0;
}

// Native probes take the method and line events, which the agent gives to one client only; array
// probes are used when another client has them already, or when the agent names no holder class.
ProbeMode chooseMode(char** words, int32_t client) {
    std::string wanted = zvclient::wordValue(words, zvclient::kCoverageProbesWord, "array");
    if (wanted != "native") {
        if (wanted != "array")
            std::fprintf(stderr,
                         "zorvak coverage: %s=%s is neither array nor native; array probes are used\n",
                         zvclient::kCoverageProbesWord, wanted.c_str());
        return ProbeMode::kArray;
    }
    if (client != 0 || AG_HasListener(ZVAPI_EVENT_METHOD_ENTRY) || AG_HasListener(ZVAPI_EVENT_METHOD_EXIT)) {
        std::fprintf(stderr,
                     "zorvak coverage: native probes need the method and line events, which another client "
                     "takes; array probes are used\n");
        return ProbeMode::kArray;
    }
    if (holder.empty()) {
        std::fprintf(stderr, "zorvak coverage: the agent names no class of natives; array probes are used\n");
        return ProbeMode::kArray;
    }
    return ProbeMode::kNative;
}

}  // namespace

extern "C" int Zorvak_Initialize(char** words) {
    startMillis.store(wallMillis());
    int32_t client = AG_RegisterDll("coverage", dispatch);
    if (client < 0) return 0;
    zvclient::warnUnknownWords(words, client);
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table != nullptr && table->getKODEXClass != nullptr && table->getKODEXClass() != nullptr)
        holder = table->getKODEXClass();
    mode = chooseMode(words, client);

    // Classes are offered for rewriting, and coverage and line data are on (which also makes the agent
    // register the natives); native probes switch method events from the VM's to the natives'.
    uint32_t set = ZVAPI_INSTR_OFFER_CLASSES | ZVAPI_INSTR_COVERAGE | ZVAPI_INSTR_LINES;
    uint32_t clear = 0;
    if (mode == ProbeMode::kNative) {
        set |= ZVAPI_INSTR_KODEX_METHODS;
        clear |= ZVAPI_INSTR_JVMPI_METHODS;
    }
    AG_SetInstrumentation(set, clear);

    std::vector<int32_t> events = {ZVAPI_EVENT_CLASS_LOAD_HOOK, ZVAPI_EVENT_INSTRUMENTATION_READY,
                                   ZVAPI_EVENT_SNAPSHOT, ZVAPI_EVENT_CLEAR_DATA, ZVAPI_EVENT_PROGRAM_EXIT};
    if (mode == ProbeMode::kNative) {
        // Class loads make the method records that the entry events carry.
        for (int32_t id : {ZVAPI_EVENT_CLASS_LOAD, ZVAPI_EVENT_METHOD_ENTRY, ZVAPI_EVENT_METHOD_EXIT,
                           ZVAPI_EVENT_LINE_EXECUTE})
            events.push_back(id);
    }
    for (int32_t id : events) AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    zvclient::loadCompanions(words, "coverage");
    return 1;
}
