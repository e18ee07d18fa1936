#include "class_load_hook.h"

#include <cstdio>

#include "cached_class_list.h"
#include "method_numbers.h"
#include "system_class_probe.h"
#include "vm_heuristics.h"

namespace {

constexpr uint32_t kOfferMask12 = 0x158u;  // bits that make the JDK 1.2 hook reach the clients
constexpr uint32_t kOfferMask11 = 0x1C3u;
constexpr size_t kMaxClassName = 1024;

std::atomic<bool> warned{false};

// True while the class is an early system class that must reach the VM unchanged. A class the library
// cannot read is passed unchanged too: nothing is known about it, and the VM will judge it itself.
bool passesUnchanged(const LoadingClass* loading) {
    if (kodex_safe.load(std::memory_order_acquire)) return false;
    char name[kMaxClassName];
    // libkodex keeps its state per thread: loader threads read classes at once.
    if (!readClassName(loading->bytes, loading->length, name, sizeof name)) return true;
    if (AG_ClassType(name) & ZVAPI_CLASS_SYSTEM) return true;
    kodex_safe.store(1, std::memory_order_release);
    return false;
}

}  // namespace

void classLoadHook(LoadingClass* loading, ZVAPI_Thread_Local* self) {
    loading->newBytes = const_cast<uint8_t*>(loading->bytes);
    loading->newLength = loading->length;
    bool initialized = vmInitialized.load(std::memory_order_acquire) != 0;
    if (!initialized && isHotSpot && !warned.exchange(true))
        std::fputs("Warning: Unsupported VM: guessing at how to instrument\n", stderr);
    if (passesUnchanged(loading)) return;
    if (!initialized && defer_instrumentation) return;

    ZVAPI_ClassLoadHook hook{};
    hook.classBytes = loading->bytes;
    hook.classLength = loading->length;
    hook.newBytes = const_cast<uint8_t*>(loading->bytes);
    hook.newLength = loading->length;
    hook.flags = (AG_GetInstrumentation() & ZVAPI_INSTR_OBJECT_ENTRY) ? 3 : 1;
    hook.allocate = loading->allocate;
    if (AG_GetInstrumentation() & kOfferMask12) {
        ZVAPI_Event event{};
        event.id = ZVAPI_EVENT_CLASS_LOAD_HOOK;
        event.threadLocal = self;
        event.payload.classLoadHook.hook = &hook;
        HookNumberingScope numbering(loading->loader);
        dispatchEvent(&event, true);
        if (hook.cachedClass != nullptr && !storeCachedClass(hook.cachedClass))
            releaseCachedClass(hook.cachedClass);
    }
    // A client that failed to allocate leaves null; the VM then keeps the class as it came.
    if (hook.newBytes == nullptr || hook.newLength <= 0) return;
    loading->newBytes = hook.newBytes;
    loading->newLength = hook.newLength;
}

extern "C" void ClassLoadHook(AG11_ClassLoadRecord* record) {
    if (record == nullptr) return;
    ZVAPI_ClassLoadHook hook{};
    hook.classBytes = record->bytes;
    hook.classLength = record->length;
    hook.newBytes = record->newBytes;
    hook.newLength = record->newLength;
    hook.flags = 0;
    hook.allocate = record->allocate;
    if (AG_GetInstrumentation() & kOfferMask11) {
        ZVAPI_Event event{};
        event.id = ZVAPI_EVENT_CLASS_LOAD_HOOK;
        event.payload.classLoadHook.hook = &hook;
        HookNumberingScope numbering(0);  // the classic VM names no loader
        AG_DispatchEvent(&event);
    }
    record->newBytes = hook.newBytes;
    record->newLength = hook.newLength;
}
