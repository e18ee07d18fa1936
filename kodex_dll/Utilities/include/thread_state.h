// Library-internal: the library's mutable state, one copy per thread. Every heap, pool, cache and the error
// registry lives in a PerThread slot, so a thread's models and rewrites touch nothing that another thread's
// touch. A thread's first use of a slot attaches a state to it (one handed back by a thread that has ended,
// else a new one) and sets it up with the class sequence; with one thread the library behaves as it did
// with process-wide state. The recovery point is per thread too (recovery_point.h).
//
// States are freed only with the process: a thread that ends hands its state back whole (heaps, pools and
// the signature cache stay filled; its error records are dropped) to the next thread that needs one, so
// there are as many states as threads that ever used the library at once. Objects therefore never lose
// their memory while the library is up, and a model may move between threads (used by one at a time); its
// parts go back to the pools of the thread that releases them.
//
// Thread-safety: a state's slots are read and written only by its own thread. The list of states is
// guarded by the state lock (attaching, handing back, set-up and tear-down). initialize_kodex_dll and
// finalize_kodex_dll walk every state, so they must not overlap any other use of the library.
#ifndef KODEX_THREAD_STATE_H
#define KODEX_THREAD_STATE_H

#include "kodex_export.h"

namespace kodex {

// Slots of one state; the library declares fewer (checked when a slot is reserved).
const unsigned kThreadSlotCapacity = 128;

struct ThreadState {
    void* slots[kThreadSlotCapacity];  // first, so a slot is one indexed load from the state's address
    ThreadState* nextState;            // every state ever made, newest first
    ThreadState* nextFree;             // the states handed back, last first
    bool setUp;                        // the class sequence ran on it since the last tear-down
};

}  // namespace kodex

// The calling thread's state, or null before its first use of the library. Exported for the library's
// inline accessors in callers' code (tests read the pools); nothing outside the library sets it.
// Initial-exec, like the recovery point: one load, and together they take 20 bytes of static TLS.
extern "C" KODEX_EXPORT __thread kodex::ThreadState* JB_currentThreadState
    __attribute__((tls_model("initial-exec")));

// Attaches a state to the calling thread (the slow path of threadSlots). Exported, like the two below,
// only for the library's inline accessors.
extern "C" KODEX_EXPORT kodex::ThreadState* JB_attachThreadState(void);
// A new slot, zero in every state. Only PerThread's constructor calls it, while the library loads.
extern "C" KODEX_EXPORT unsigned JB_reserveThreadSlot(void);

namespace kodex {

inline void** threadSlots() {
    ThreadState* state = JB_currentThreadState;
    if (__builtin_expect(state == nullptr, 0)) state = JB_attachThreadState();
    return state->slots;
}

// Holds the state lock: set-up and tear-down of the library hold it while they walk the states.
class ThreadStatesLock {
  public:
    ThreadStatesLock();
    ~ThreadStatesLock();
    ThreadStatesLock(const ThreadStatesLock&) = delete;
    ThreadStatesLock& operator=(const ThreadStatesLock&) = delete;
};

// Runs step(state) on every state with the calling thread switched to it, the caller holding the lock.
void forEachThreadState(void (*step)(ThreadState* state));

// Defined by the set-up side of the library: sets up a newly attached state when the library is up.
// Called with the lock held and the thread switched to the state.
void setUpAttachedState(ThreadState* state);
// Defined by the error registry: drops the records of a thread that has ended.
void dropThreadRecords(ThreadState* state);

// One pointer per thread: a static of the library declared PerThread<T*> reads and writes the calling
// thread's copy, null until its class_init sets it. Define such statics with KODEX_THREAD_SLOT so they
// reserve their slot before set-up runs.
template <class T>
class PerThread;

template <class T>
class PerThread<T*> {
  public:
    PerThread() : slot_(JB_reserveThreadSlot()) {}
    T* get() const { return static_cast<T*>(threadSlots()[slot_]); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    PerThread& operator=(T* value) {
        threadSlots()[slot_] = const_cast<void*>(static_cast<const void*>(value));
        return *this;
    }

    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

  private:
    const unsigned slot_;
};

}  // namespace kodex

// Before every other dynamic initialiser of the library, like the class registrars.
#define KODEX_THREAD_SLOT __attribute__((init_priority(1000)))

#endif
