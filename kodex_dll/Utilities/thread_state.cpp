// The per-thread states: made on a thread's first use, handed back when the thread ends, reused.
#include "thread_state.h"

#include <stdio.h>
#include <stdlib.h>

#include <mutex>

extern "C" {
__thread kodex::ThreadState* JB_currentThreadState = nullptr;
}

namespace {

std::mutex stateLock;                     // guards the two lists below and every state's setUp flag
kodex::ThreadState* allStates = nullptr;  // every state, newest first (never shrinks)
kodex::ThreadState* freeStates = nullptr;
unsigned slotCount = 0;  // load time only, before any thread runs the library

// Hands the thread's state back when the thread ends (the destructor of a thread_local object runs then).
struct HandBack {
    kodex::ThreadState* state;
    ~HandBack() {
        if (state == nullptr) return;
        std::lock_guard<std::mutex> guard(stateLock);
        if (state->setUp) kodex::dropThreadRecords(state);
        state->nextFree = freeStates;
        freeStates = state;
        state = nullptr;
        JB_currentThreadState = nullptr;
    }
};

thread_local HandBack handBack = {nullptr};

}  // namespace

extern "C" kodex::ThreadState* JB_attachThreadState(void) {
    std::lock_guard<std::mutex> guard(stateLock);
    kodex::ThreadState* state = freeStates;
    if (state != nullptr) {
        freeStates = state->nextFree;
        state->nextFree = nullptr;
    } else {
        state = static_cast<kodex::ThreadState*>(calloc(1, sizeof(kodex::ThreadState)));
        if (state == nullptr) {
            // Nothing can run without a state; the library has no failure path this early.
            fputs("libkodex: no memory for a thread's state\n", stderr);
            abort();
        }
        state->nextState = allStates;
        allStates = state;
    }
    JB_currentThreadState = state;
    handBack.state = state;
    kodex::setUpAttachedState(state);
    return state;
}

extern "C" unsigned JB_reserveThreadSlot(void) {
    if (slotCount >= kodex::kThreadSlotCapacity) {
        // A property of the build, seen on the first load of the library: raise the capacity.
        fputs("libkodex: more per-thread statics than kThreadSlotCapacity\n", stderr);
        abort();
    }
    return slotCount++;
}

kodex::ThreadStatesLock::ThreadStatesLock() {
    stateLock.lock();
}

kodex::ThreadStatesLock::~ThreadStatesLock() {
    stateLock.unlock();
}

void kodex::forEachThreadState(void (*step)(ThreadState* state)) {
    ThreadState* own = JB_currentThreadState;
    for (ThreadState* state = allStates; state != nullptr; state = state->nextState) {
        JB_currentThreadState = state;
        step(state);
    }
    JB_currentThreadState = own;
}
