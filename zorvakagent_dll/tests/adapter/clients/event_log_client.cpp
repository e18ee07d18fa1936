// A test client that writes every event it gets to the file named by ZV_ADAPTER_LOG, one line each,
// fields separated by '|'. Method entries and exits are counted per method (in clientData: entries
// in the low half, exits in the high half) and written just before the program-exit line:
//   vm_init | ready | program_exit | gc_start | gc_finish | hook|<length>
//   class|<display name>|<source>|<method count>       method|<class>|<name><descriptor>|<first>|<lines>
//   thread_start|<name>|<group>   thread_end|<name>
//   contended_enter|<monitor>|<thread>   contended_entered|<monitor>|<thread>
//   wait|<monitor>|<timeout>|<thread>    waited|<monitor>|<timeout>|<thread>
//   calls|<class>.<method>|<entries>|<exits>   for the program's own methods
// With ZV_ADAPTER_METHODS_AT_INIT set it turns the VM's method events on only at VM init.
// It also calls services of the client interface table: at VM init the memory figures and a heap
// dump, at the first contended enter of a thread named "contender" a complete call trace:
//   memory|<free>|<total>   heap_dump|<name>|<bytes>   trace|<thread>|<frames>|<innermost method>
// Dispatch runs on many threads at once; the file is written under one mutex.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "zvtables.h"

namespace {

std::mutex logLock;  // guards log
FILE* log = nullptr;
int client = -1;

thread_local std::string threadName = "?";
thread_local std::vector<ZVAPI_Method*> callStack;

void line(const std::string& text) {
    std::lock_guard<std::mutex> hold(logLock);
    if (log == nullptr) return;
    std::fputs(text.c_str(), log);
    std::fputc('\n', log);
    std::fflush(log);
}

std::string text(const char* s) {
    return s != nullptr ? s : "";
}
std::string number(uintptr_t v) {
    return std::to_string(v);
}

void entered(ZVAPI_Method* method) {
    callStack.push_back(method);
    if (method != nullptr) __atomic_fetch_add(&method->clientData, uintptr_t{1}, __ATOMIC_RELAXED);
}

void exited() {
    if (callStack.empty()) return;
    ZVAPI_Method* method = callStack.back();
    callStack.pop_back();
    if (method != nullptr) __atomic_fetch_add(&method->clientData, uintptr_t{1} << 32, __ATOMIC_RELAXED);
}

void writeCalls() {
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    for (ZVAPI_Iterator* it = AG_GetMethods(nullptr); it != nullptr; it = AG_GetMethods(it)) {
        auto* m = static_cast<ZVAPI_Method*>(it->item);
        uintptr_t counts = __atomic_load_n(&m->clientData, __ATOMIC_RELAXED);
        if (counts == 0 || m->owner == nullptr || (AG_ClassType(m->owner->name) & 0x1)) continue;
        line("calls|" + text(m->owner->name) + "." + text(m->name) + "|" + number(counts & 0xFFFFFFFFu) +
             "|" + number(counts >> 32));
    }
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
}

void atInit() {
    ZVAPI_Interface* table = AG_GetZVAPIInterface();
    line("memory|" + std::to_string(static_cast<uint32_t>(table->freeMemory())) + "|" +
         std::to_string(static_cast<uint32_t>(table->totalMemory())));
    AG_HeapSnapshot("init");
}

void traceOnce() {
    static std::atomic<bool> done{false};
    if (threadName != "contender" || done.exchange(true)) return;
    ZVAPI_CallTrace* trace = AG_GetZVAPIInterface()->completeCallTrace(nullptr);
    if (trace == nullptr) return;
    std::string innermost = "?";
    if (trace->frameCount > 0) {
        UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
        AG_HashedMethod* m = AG_GetHashedMethodByID(trace->frames[0].methodNumber);
        UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
        if (m != nullptr) innermost = text(clientPart(m)->name);
    }
    line("trace|" + threadName + "|" + std::to_string(trace->frameCount) + "|" + innermost);
    std::free(trace);
}

void classLine(const ZVAPI_Class* k) {
    line("class|" + text(k->name) + "|" + text(k->sourceName) + "|" + std::to_string(k->methodCount));
    if (AG_ClassType(k->name) & 0x1) return;
    for (int32_t i = 0; i < k->methodCount; ++i) {
        const ZVAPI_Method* m = k->methods[i];
        line("method|" + text(k->name) + "|" + text(m->name) + text(m->descriptor) + "|" +
             std::to_string(m->firstLine) + "|" + std::to_string(m->lineCount));
    }
}

int32_t dispatch(ZVAPI_Event* e) {
    switch (e->id) {
        case ZVAPI_EVENT_CLASS_LOAD:
            classLine(e->payload.classLoad.klass);
            break;
        case ZVAPI_EVENT_METHOD_ENTRY:
            entered(e->payload.methodEntry.method);
            break;
        case ZVAPI_EVENT_METHOD_EXIT:
            exited();
            break;
        case ZVAPI_EVENT_PROGRAM_EXIT:
            writeCalls();
            line("program_exit");
            break;
        case ZVAPI_EVENT_THREAD_START:
            threadName = text(e->payload.threadStart.thread->name);
            line("thread_start|" + threadName + "|" + text(e->payload.threadStart.thread->groupName));
            break;
        case ZVAPI_EVENT_THREAD_END:
            line("thread_end|" + text(e->payload.threadEnd.thread->name));
            break;
        case ZVAPI_EVENT_GC_START:
            line("gc_start");
            break;
        case ZVAPI_EVENT_GC_FINISH:
            line("gc_finish");
            break;
        case ZVAPI_EVENT_MONITOR_CONTENDED_ENTER:
            traceOnce();
            line("contended_enter|" + number(e->payload.monitorContendedEnter.monitor) + "|" + threadName);
            break;
        case ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED:
            line("contended_entered|" + number(e->payload.monitorContendedEntered.monitor) + "|" +
                 threadName);
            break;
        case ZVAPI_EVENT_MONITOR_WAIT:
            line("wait|" + number(e->payload.monitorWait.monitor) + "|" +
                 std::to_string(e->payload.monitorWait.timeout) + "|" + threadName);
            break;
        case ZVAPI_EVENT_MONITOR_WAITED:
            line("waited|" + number(e->payload.monitorWaited.monitor) + "|" +
                 std::to_string(e->payload.monitorWaited.timeout) + "|" + threadName);
            break;
        case ZVAPI_EVENT_CLASS_LOAD_HOOK:
            line("hook|" + std::to_string(e->payload.classLoadHook.hook->classLength));
            break;
        case ZVAPI_EVENT_VM_INIT:
            line("vm_init");
            atInit();
            if (std::getenv("ZV_ADAPTER_METHODS_AT_INIT") != nullptr)
                AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS, ZVAPI_INSTR_KODEX_METHODS);
            break;
        case ZVAPI_EVENT_HEAP_DUMP:
            line("heap_dump|" + text(e->payload.heapDump.heapName) + "|" +
                 std::to_string(e->payload.heapDump.dump->end - e->payload.heapDump.dump->begin));
            break;
        case ZVAPI_EVENT_INSTRUMENTATION_READY:
            line("ready");
            break;
        default:
            break;
    }
    return 0;
}

bool listed(const char* list, int32_t id) {
    for (const char* at = list; *at != '\0';) {
        char* end = nullptr;
        long value = std::strtol(at, &end, 10);
        if (end == at) return false;
        if (value == id) return true;
        at = *end == ',' ? end + 1 : end;
    }
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Zorvak_Initialize(char**) {
    const char* path = std::getenv("ZV_ADAPTER_LOG");
    if (path != nullptr) log = std::fopen(path, "w");
    client = AG_RegisterDll("eventlog", dispatch);
    const int32_t events[] = {ZVAPI_EVENT_CLASS_LOAD,
                              ZVAPI_EVENT_METHOD_ENTRY,
                              ZVAPI_EVENT_METHOD_EXIT,
                              ZVAPI_EVENT_PROGRAM_EXIT,
                              ZVAPI_EVENT_THREAD_START,
                              ZVAPI_EVENT_THREAD_END,
                              ZVAPI_EVENT_GC_START,
                              ZVAPI_EVENT_GC_FINISH,
                              ZVAPI_EVENT_MONITOR_CONTENDED_ENTER,
                              ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED,
                              ZVAPI_EVENT_MONITOR_WAIT,
                              ZVAPI_EVENT_MONITOR_WAITED,
                              ZVAPI_EVENT_CLASS_LOAD_HOOK,
                              ZVAPI_EVENT_VM_INIT,
                              ZVAPI_EVENT_INSTRUMENTATION_READY,
                              ZVAPI_EVENT_HEAP_DUMP};
    // ZV_ADAPTER_EVENTS, when set, narrows the events to a comma-separated list of ids.
    const char* only = std::getenv("ZV_ADAPTER_EVENTS");
    // ZV_ADAPTER_METHODS_AT_INIT, when set, keeps the VM's method events off until VM init.
    if (std::getenv("ZV_ADAPTER_METHODS_AT_INIT") != nullptr)
        AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
    for (int32_t id : events) {
        if (only != nullptr && !listed(only, id)) continue;
        AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    }
    return 1;
}
