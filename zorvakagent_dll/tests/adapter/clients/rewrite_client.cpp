// A test client that rewrites the program's classes with libkodex as they load: a call of the
// AgentInfo natives at every method entry, before every return and at every line start. It counts
// the events the natives deliver and writes them to ZV_ADAPTER_LOG when the program exits:
//   rewritten|<class>|<methods>        calls|<class>.<method>|<entries>|<exits>
//   line|<line>|<times>                program_exit (last)
// It takes method events from the natives only: it switches the profiler-interface method events off.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_Instruction.h"
#include "JB_LinkList.h"
#include "JB_MethodInfo.h"
#include "JB_Signature.h"
#include "recovery_point.h"
#include "zvapi.h"

namespace {

const char* kHolder = "com/vdx/zorvak/agentinfo/AgentInfo";
bool withLines = true;

std::mutex lock;  // guards the log, the line counts and libkodex (one class at a time)
FILE* log = nullptr;
std::map<uint32_t, long> lineCounts;
thread_local std::vector<ZVAPI_Method*> callStack;

// ZV_REWRITE_CLASS names the one class to rewrite (RewriteScenario unless set); ZV_REWRITE_HOLDER names
// another class whose static methodEntry, methodExit and lineExecute take the calls (the floor of any
// call-based instrumentation); ZV_REWRITE_LINES=0 leaves the line calls out.
const char* setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

bool isProgramClass(const char* name) { return std::strcmp(name, setting("ZV_REWRITE_CLASS", "RewriteScenario")) == 0; }

// Inserts the calls into every method with code; false when the library refused the class.
bool rewrite(JB_ClassInfo& cls, int* methods) {
    JB_Enumeration* all = cls.getMethods();
    while (all->hasMoreElements()) {
        auto* m = static_cast<JB_MethodInfo*>(all->nextElement());
        if (!m->hasCode()) continue;
        JB_Code& code = *m->getCode();
        if (code.getInstructionList().isEmpty()) continue;
        code.addBefore(kHolder, "methodEntry", JB_Signature("()V"), static_cast<void*>(nullptr));
        for (auto* n = withLines ? code.getLineStarts().getFirstNode() : nullptr; n != nullptr;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            auto* at = static_cast<JB_Instruction*>(n->data);
            uintptr_t line = at->getLineNumber();
            at->addBefore(kHolder, "lineExecute", JB_Signature("(I)V"), static_cast<void*>(&line));
        }
        code.addAfter(kHolder, "methodExit", JB_Signature("()V"), static_cast<void*>(nullptr));
        code.setMaxStack(static_cast<unsigned short>(code.getMaxStack() + 1));
        ++*methods;
    }
    return true;
}

void hook(ZVAPI_ClassLoadHook* h) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<char> bytes(h->classBytes, h->classBytes + h->classLength);
    JB_ClassInfo* cls = new JB_ClassInfo(static_cast<long>(bytes.size()), bytes.data(), true);
    static jmp_buf env;
    int methods = 0;
    if (setjmp(env) == 0) {
        JB_setJumpenv(&env);
        cls->parse();
        std::string name = cls->getName() != nullptr ? cls->getName() : "";
        if (isProgramClass(name.c_str()) && rewrite(*cls, &methods)) {
            unsigned long length = cls->getWriteLength();
            auto* out = static_cast<uint8_t*>(h->allocate(static_cast<uint32_t>(length)));
            if (out != nullptr && cls->write(length, reinterpret_cast<char*>(out)) == 1) {
                h->newBytes = out;
                h->newLength = static_cast<int32_t>(length);
                if (log != nullptr) std::fprintf(log, "rewritten|%s|%d\n", name.c_str(), methods);
            }
        }
    }
    JB_setJumpenv(nullptr);
    delete cls;
}

void writeCounts() {
    UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    std::lock_guard<std::mutex> hold(lock);
    for (ZVAPI_Iterator* it = AG_GetMethods(nullptr); it != nullptr; it = AG_GetMethods(it)) {
        auto* m = static_cast<ZVAPI_Method*>(it->item);
        uintptr_t counts = __atomic_load_n(&m->clientData, __ATOMIC_RELAXED);
        if (counts == 0 || m->owner == nullptr) continue;
        std::fprintf(log, "calls|%s.%s|%lu|%lu\n", m->owner->name, m->name,
                     static_cast<unsigned long>(counts & 0xFFFFFFFFu), static_cast<unsigned long>(counts >> 32));
    }
    for (const auto& [line, times] : lineCounts) std::fprintf(log, "line|%u|%ld\n", line, times);
    std::fputs("program_exit\n", log);
    std::fflush(log);
    UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
}

int32_t dispatch(ZVAPI_Event* e) {
    switch (e->id) {
        case ZVAPI_EVENT_CLASS_LOAD_HOOK: hook(e->payload.classLoadHook.hook); break;
        case ZVAPI_EVENT_METHOD_ENTRY: {
            ZVAPI_Method* m = e->payload.methodEntry.method;
            callStack.push_back(m);
            if (m != nullptr) __atomic_fetch_add(&m->clientData, uintptr_t{1}, __ATOMIC_RELAXED);
            break;
        }
        case ZVAPI_EVENT_METHOD_EXIT:
            if (!callStack.empty()) {
                ZVAPI_Method* m = callStack.back();
                callStack.pop_back();
                if (m != nullptr) __atomic_fetch_add(&m->clientData, uintptr_t{1} << 32, __ATOMIC_RELAXED);
            }
            break;
        case ZVAPI_EVENT_LINE_EXECUTE: {
            std::lock_guard<std::mutex> hold(lock);
            ++lineCounts[e->payload.lineExecute.line];
            break;
        }
        case ZVAPI_EVENT_PROGRAM_EXIT:
            if (log != nullptr) writeCounts();
            break;
        case ZVAPI_EVENT_VM_INIT:
            // ZV_REWRITE_WITHOUT_CALLER=1 measures the natives without the caller look-up.
            if (std::strcmp(setting("ZV_REWRITE_WITHOUT_CALLER", "0"), "1") == 0) GetMethodId = nullptr;
            break;
        default: break;
    }
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Zorvak_Initialize(char**) {
    const char* path = std::getenv("ZV_ADAPTER_LOG");
    if (path != nullptr) log = std::fopen(path, "w");
    kHolder = setting("ZV_REWRITE_HOLDER", kHolder);
    withLines = std::strcmp(setting("ZV_REWRITE_LINES", "1"), "0") != 0;
    int client = AG_RegisterDll("rewriter", dispatch);
    for (int32_t id : {ZVAPI_EVENT_CLASS_LOAD_HOOK, ZVAPI_EVENT_METHOD_ENTRY, ZVAPI_EVENT_METHOD_EXIT,
                       ZVAPI_EVENT_LINE_EXECUTE, ZVAPI_EVENT_PROGRAM_EXIT, ZVAPI_EVENT_CLASS_LOAD,
                       ZVAPI_EVENT_VM_INIT})
        AG_RegisterEvent(client, id, reinterpret_cast<void*>(1));
    AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
    return 1;
}
