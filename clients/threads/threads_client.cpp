// The threads client, loaded by the agent as the "threads" library (-zv_function=threads, or
// -zv_with=threads beside another reference client). It follows thread starts and ends, contended
// monitor entries and Object.wait calls, and at each snapshot and at program exit writes a thread
// report (thread_report.h, ".zvt") to the agent's snapshot directory.
// Dispatch runs on many threads at once: the ledger has its own lock, and each thread finds its own
// agent record once and keeps it in a thread-local.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "client_words.h"
#include "companion_clients.h"
#include "output_place.h"
#include "thread_ledger.h"
#include "thread_report.h"
#include "ut_thread.h"
#include "zvapi.h"
#include "zvtables.h"

namespace {

using zvthreads::Site;
using zvthreads::ThreadLedger;

const char kExtension[] = ".zvt";

uint64_t nowNanos() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Never destroyed: daemon threads may still deliver events while the process runs its exit handlers.
ThreadLedger& ledger = *new ThreadLedger(nowNanos());

thread_local const void* currentThread = nullptr;

// The calling thread's agent record (the ZVAPI_Thread that thread events carry), found by its native
// thread once. The agent has announced a thread by the time any event of it is delivered.
const void* callingThread() {
    if (currentThread != nullptr) return currentThread;
    UT_ThreadId self = UT_CurrentThread();
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    AG_HashedThread* record = AG_GetHashedThreadByID(self);
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    if (record == nullptr) return &currentThread;  // unknown: keyed by this thread's own slot
    currentThread = clientPart(record);
    return currentThread;
}

// The calling thread's innermost frames, when the monitor has no site of that kind yet.
Site callingSite(uint64_t monitor, bool isWait) {
    Site site;
    if (ledger.placed(monitor, isWait)) return site;
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    if (table == nullptr || table->callTrace == nullptr) return site;
    ZVAPI_CallFrame frames[Site::kFrames] = {};
    ZVAPI_CallTrace trace{nullptr, 0, frames};
    table->callTrace(&trace, Site::kFrames);
    for (int32_t i = 0; i < trace.frameCount && i < Site::kFrames; ++i) {
        site.methodNumbers[i] = frames[i].methodNumber;
        site.lines[i] = frames[i].lineNumber;
    }
    site.frames = trace.frameCount < Site::kFrames ? trace.frameCount : Site::kFrames;
    return site;
}

// "class.method(descriptor):line" of the first frame outside java/lang/Object (Object.wait is the
// innermost frame of every wait), from a map of the agent's methods made once per report.
class SiteNames {
  public:
    SiteNames() {
        UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
        for (ZVAPI_Iterator* it = AG_GetMethods(nullptr); it != nullptr; it = AG_GetMethods(it)) {
            auto* method = static_cast<ZVAPI_Method*>(it->item);
            methods_[method->methodNumber] = method;
        }
        UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    }

    std::string describe(const Site& site) const {
        std::string fallback;
        for (int32_t i = 0; i < site.frames; ++i) {
            auto found = methods_.find(site.methodNumbers[i]);
            if (found == methods_.end()) continue;
            const ZVAPI_Method* m = found->second;
            const char* owner = m->owner != nullptr && m->owner->name != nullptr ? m->owner->name : "?";
            std::string text = std::string(owner) + "." + (m->name ? m->name : "?") +
                               (m->descriptor ? m->descriptor : "") +
                               (site.lines[i] > 0 ? ":" + std::to_string(site.lines[i]) : "");
            if (std::strcmp(owner, "java/lang/Object") != 0) return text;
            if (fallback.empty()) fallback = text;
        }
        return fallback;
    }

  private:
    std::unordered_map<int32_t, const ZVAPI_Method*> methods_;
};

void writeReport(const char* reason, const char* snapshotName) {
    SiteNames names;
    zvthreads::ThreadReport report =
        ledger.report(reason, nowNanos(), [&](const Site& site) { return names.describe(site); });
    std::string why;
    std::string path = zvclient::writeNewTextFile(zvclient::outputPlace(snapshotName), kExtension,
                                                  zvthreads::formatThreadReport(report), &why);
    if (path.empty())
        std::fprintf(stderr, "zorvak threads: the thread report was not written: %s\n", why.c_str());
}

const char* text(const char* s) {
    return s != nullptr ? s : "";
}

int32_t dispatch(ZVAPI_Event* event) {
    switch (event->id) {
        case ZVAPI_EVENT_THREAD_START: {
            const ZVAPI_Thread* thread = event->payload.threadStart.thread;
            if (thread != nullptr)
                ledger.threadStarted(thread, text(thread->name), text(thread->groupName), nowNanos());
            break;
        }
        case ZVAPI_EVENT_THREAD_END:
            if (event->payload.threadEnd.thread != nullptr)
                ledger.threadEnded(event->payload.threadEnd.thread, nowNanos());
            break;
        case ZVAPI_EVENT_MONITOR_CONTENDED_ENTER: {
            uint64_t monitor = event->payload.monitorContendedEnter.monitor;
            ledger.contendedEnter(callingThread(), monitor, callingSite(monitor, false), nowNanos());
            break;
        }
        case ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED:
            ledger.contendedEntered(callingThread(), event->payload.monitorContendedEntered.monitor,
                                    nowNanos());
            break;
        case ZVAPI_EVENT_MONITOR_WAIT: {
            uint64_t monitor = event->payload.monitorWait.monitor;
            ledger.waitStarted(callingThread(), monitor, callingSite(monitor, true), nowNanos());
            break;
        }
        case ZVAPI_EVENT_MONITOR_WAITED:
            ledger.waitEnded(callingThread(), event->payload.monitorWaited.monitor, nowNanos());
            break;
        case ZVAPI_EVENT_SNAPSHOT:
            writeReport("snapshot", event->payload.snapshot.name);
            break;
        case ZVAPI_EVENT_CLEAR_DATA:
            ledger.clear(nowNanos());
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            writeReport("exit", nullptr);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

extern "C" int Zorvak_Initialize(char** words) {
    int32_t client = AG_RegisterDll("threads", dispatch);
    if (client < 0) return 0;
    zvclient::warnUnknownWords(words, client);
    // Class loads make the method records that the call traces of contention sites are named by.
    for (int32_t id : {ZVAPI_EVENT_CLASS_LOAD, ZVAPI_EVENT_THREAD_START, ZVAPI_EVENT_THREAD_END,
                       ZVAPI_EVENT_MONITOR_CONTENDED_ENTER, ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED,
                       ZVAPI_EVENT_MONITOR_WAIT, ZVAPI_EVENT_MONITOR_WAITED, ZVAPI_EVENT_SNAPSHOT,
                       ZVAPI_EVENT_CLEAR_DATA, ZVAPI_EVENT_PROGRAM_EXIT})
        AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    zvclient::loadCompanions(words, "threads");
    return 1;
}
