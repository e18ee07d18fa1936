// Thread start and end from the profiler interface, and the deferred start of a thread that was
// reported from another thread: it is delivered on that thread's own first event, once its native
// thread is known. Table work runs under named lock 0; delivery outside it.
#include <cstdlib>
#include <cstring>
#include <new>

#include "jvmpi_adapter.h"
#include "zorvak_lock.h"
#include "zvtables.h"

namespace {

const char* copyOf(const char* text) {
    return text == nullptr ? nullptr : strdup(text);
}

uintptr_t keyOf(JNIEnv* env) {
    return reinterpret_cast<uintptr_t>(env);
}

void deliverThreadEvent(int32_t id, AG_HashedThread* thread, ZVAPI_Thread_Local* self) {
    ZVAPI_Event event{};
    event.id = id;
    event.threadLocal = self;
    event.payload.threadStart.thread = clientPart(thread);
    dispatchEvent(&event, true);
}

}  // namespace

void completeDeferredThread(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    // The count only grows and shrinks under the lock; reading it first spares every unannounced
    // thread (collector relays, object frees) the lock when nothing is deferred.
    if (thread_defer_count.load(std::memory_order_acquire) == 0) return;
    AG_HashedThread* thread = nullptr;
    {
        ZorvakLock hold;
        if (thread_defer_count.load(std::memory_order_relaxed) != 0 && event->env_id != nullptr) {
            AG_HashedThread* found = AG_GetHashedThread(keyOf(event->env_id));
            if (found != nullptr && !found->known) {
                thread_defer_count.fetch_sub(1, std::memory_order_relaxed);
                // The suspension handle too: left 0, slots 6 and 7 would signal no thread at all.
                found->nativeThread = found->suspendHandle = UT_CurrentThread();
                found->known = 1;
                thread = found;
            }
        }
    }
    if (thread == nullptr) return;
    self->announced = 1;
    deliverThreadEvent(ZVAPI_EVENT_THREAD_START, thread, self);
}

void threadStartEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    const auto& start = event->u.thread_start;
    const bool onItself = event->env_id == start.thread_env_id;
    AG_HashedThread* thread;
    {
        ZorvakLock hold;
        if (AG_GetHashedThread(keyOf(start.thread_env_id)) != nullptr) return;
        thread = new (std::nothrow) AG_HashedThread(keyOf(start.thread_env_id));
        if (thread == nullptr) return;
        thread->clientData = 0;
        thread->name = copyOf(start.thread_name);
        thread->groupName = copyOf(start.group_name);
        thread->parentName = copyOf(start.parent_name);
        thread->threadObject = reinterpret_cast<uintptr_t>(start.thread_id);
        if (onItself) {
            thread->nativeThread = thread->suspendHandle = UT_CurrentThread();
            thread->known = 1;
        } else {
            thread->known = 0;
            thread_defer_count.fetch_add(1, std::memory_order_release);
        }
        AG_AddHashedThread(thread);
    }
    if (!onItself) return;
    self->announced = 1;
    deliverThreadEvent(ZVAPI_EVENT_THREAD_START, thread, self);
}

void threadEndEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    AG_HashedThread* thread;
    {
        ZorvakLock hold;
        thread = AG_RemoveHashedThread(keyOf(event->env_id));
        // A deferred thread that never had an event of its own is no longer waited for.
        if (thread != nullptr && !thread->known) thread_defer_count.fetch_sub(1, std::memory_order_relaxed);
    }
    if (thread == nullptr) return;
    deliverThreadEvent(ZVAPI_EVENT_THREAD_END, thread, self);
}
