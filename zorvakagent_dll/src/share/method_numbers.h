// Method numbers for rewritten code. A rewriting client asks for a method's number while it rewrites
// the class in the class-load hook, before the class exists in the VM (AG_ReserveMethodNumber, by class
// name, method name and descriptor); the rewritten code passes the number to the numbered AgentInfo
// natives. When the class is reported, the numbers reserved for it are bound to its method records,
// and from then on a number resolves through a dense table in constant time.
// Numbers reserved during a hook belong to that hook's loader as well as to the class name, so two
// loaders' classes of one name get numbers and records of their own; numbers reserved outside a hook
// go to the next class of that name from any loader. A number whose class was not reported yet, or
// that was never handed out, resolves to null.
// Thread-safety: reservation and binding under the numbering lock (method_numbers.cpp); resolution
// from any thread without a lock: a table chunk, once published, is never moved or freed, and a slot
// is written once, with release, before any code can run that passes its number.
#ifndef ZV_METHOD_NUMBERS_H
#define ZV_METHOD_NUMBERS_H

#include <cstdint>

#include "zvapi.h"

constexpr int kMethodNumberChunkBits = 12;
constexpr uint32_t kMethodNumberChunk = 1u << kMethodNumberChunkBits;
constexpr uint32_t kMethodNumberChunks = 4096;  // room for 16,777,216 numbers, 0 never handed out
constexpr uintptr_t kAnyLoader = UINTPTR_MAX;   // a reservation made outside a hook

extern ZVAPI_Method** methodNumberChunks[kMethodNumberChunks];

inline ZVAPI_Method* numberedMethod(int32_t number) {
    const uint32_t n = static_cast<uint32_t>(number);
    if (n >= kMethodNumberChunk * kMethodNumberChunks) return nullptr;
    ZVAPI_Method** chunk =
        __atomic_load_n(&methodNumberChunks[n >> kMethodNumberChunkBits], __ATOMIC_ACQUIRE);
    if (chunk == nullptr) return nullptr;
    return __atomic_load_n(&chunk[n & (kMethodNumberChunk - 1)], __ATOMIC_ACQUIRE);
}

// Marks the calling thread as inside a class-load hook for its lifetime, naming the loader of the
// loading class (0 for the boot loader, or where the VM does not say). Hooks nest: a client that loads
// classes while it rewrites one gets a hook inside its hook.
class HookNumberingScope {
  public:
    explicit HookNumberingScope(uintptr_t loader);
    ~HookNumberingScope();
    HookNumberingScope(const HookNumberingScope&) = delete;
    HookNumberingScope& operator=(const HookNumberingScope&) = delete;

  private:
    bool savedInHook_;
    uintptr_t savedLoader_;
    uint64_t savedHook_;
};

// A number for the method (the same one for the same method within one hook), or -1 when a text is
// null or every number is taken.
int32_t reserveMethodNumber(const char* className, const char* methodName, const char* descriptor);

// Binds the numbers reserved for this class to its methods; called when the class is reported, with
// its loader and its name as the VM gives it.
void bindMethodNumbers(uintptr_t loader, const char* className, ZVAPI_Method* const* methods, int32_t count);

#endif
