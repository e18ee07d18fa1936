#include "method_numbers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

ZVAPI_Method** methodNumberChunks[kMethodNumberChunks];

namespace {

struct Reservation {
    std::string method, descriptor;
    int32_t number;
};

// The numbers reserved for one class that has not been reported yet.
struct PendingClass {
    uint64_t hook;  // the hook that reserved them; 0 outside a hook
    std::vector<Reservation> reservations;
};

using PendingKey = std::pair<uintptr_t, std::string>;  // loader, class name

std::mutex numberingLock;  // guards pending and nextNumber
std::map<PendingKey, PendingClass> pending;
uint32_t nextNumber = 1;
std::atomic<uint64_t> hooks{0};

// The hook in progress on this thread.
struct HookNumbering {
    bool inHook = false;
    uintptr_t loader = 0;
    uint64_t hook = 0;
};
thread_local HookNumbering t_hook;

// With the numbering lock held: the slot's chunk, allocated zero-filled on first use.
bool ensureChunk(uint32_t number) {
    ZVAPI_Method**& chunk = methodNumberChunks[number >> kMethodNumberChunkBits];
    if (chunk != nullptr) return true;
    auto* made = static_cast<ZVAPI_Method**>(std::calloc(kMethodNumberChunk, sizeof(ZVAPI_Method*)));
    if (made == nullptr) return false;
    __atomic_store_n(&chunk, made, __ATOMIC_RELEASE);
    return true;
}

void publish(int32_t number, ZVAPI_Method* method) {
    const uint32_t n = static_cast<uint32_t>(number);
    ZVAPI_Method** chunk = methodNumberChunks[n >> kMethodNumberChunkBits];
    __atomic_store_n(&chunk[n & (kMethodNumberChunk - 1)], method, __ATOMIC_RELEASE);
}

// With the numbering lock held: the pending class this reservation belongs to. A hook that finds a
// class of its loader and name still pending from an earlier hook replaces it: that class was never
// defined (its definition failed), so code with its numbers cannot run.
PendingClass& pendingFor(const char* className) {
    uintptr_t loader = t_hook.inHook ? t_hook.loader : kAnyLoader;
    uint64_t hook = t_hook.inHook ? t_hook.hook : 0;
    PendingClass& entry = pending[PendingKey(loader, className)];
    if (entry.hook != hook) {
        entry.reservations.clear();
        entry.hook = hook;
    }
    return entry;
}

}  // namespace

HookNumberingScope::HookNumberingScope(uintptr_t loader)
    : savedInHook_(t_hook.inHook), savedLoader_(t_hook.loader), savedHook_(t_hook.hook) {
    t_hook.inHook = true;
    t_hook.loader = loader;
    t_hook.hook = hooks.fetch_add(1, std::memory_order_relaxed) + 1;
}

HookNumberingScope::~HookNumberingScope() {
    t_hook.inHook = savedInHook_;
    t_hook.loader = savedLoader_;
    t_hook.hook = savedHook_;
}

int32_t reserveMethodNumber(const char* className, const char* methodName, const char* descriptor) {
    if (className == nullptr || methodName == nullptr || descriptor == nullptr) return -1;
    std::lock_guard<std::mutex> hold(numberingLock);
    PendingClass& entry = pendingFor(className);
    for (const Reservation& r : entry.reservations) {
        if (r.method == methodName && r.descriptor == descriptor) return r.number;
    }
    if (nextNumber >= kMethodNumberChunk * kMethodNumberChunks || !ensureChunk(nextNumber)) return -1;
    int32_t number = static_cast<int32_t>(nextNumber++);
    entry.reservations.push_back({methodName, descriptor, number});
    return number;
}

extern "C" int32_t AG_ReserveMethodNumber(const char* className, const char* methodName,
                                          const char* descriptor) {
    return reserveMethodNumber(className, methodName, descriptor);
}

void bindMethodNumbers(uintptr_t loader, const char* className, ZVAPI_Method* const* methods, int32_t count) {
    if (className == nullptr) return;
    std::lock_guard<std::mutex> hold(numberingLock);
    auto found = pending.find(PendingKey(loader, className));
    if (found == pending.end()) found = pending.find(PendingKey(kAnyLoader, className));
    if (found == pending.end()) return;
    for (const Reservation& r : found->second.reservations) {
        for (int32_t i = 0; i < count; ++i) {
            const ZVAPI_Method* m = methods[i];
            if (m == nullptr || m->name == nullptr || m->descriptor == nullptr) continue;
            if (r.method == m->name && r.descriptor == m->descriptor) {
                publish(r.number, const_cast<ZVAPI_Method*>(m));
                break;
            }
        }
    }
    pending.erase(found);
}
