// The thread-to-LWP table (thread_data), guarded by thread_data_mutex. Chains only grow; nodes are
// never removed.
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "thread_registry.h"
#include "ut_thread.h"

pthread_mutex_t thread_data_mutex = PTHREAD_MUTEX_INITIALIZER;
UT_ThreadLwpTable* thread_data = nullptr;

namespace {

size_t bucketOf(UT_ThreadId thread) {
    return (size_t)thread % UT_THREAD_LWP_BUCKETS;
}

// Needs thread_data_mutex held and a table in place: thread_data is dereferenced unchecked, so
// getThreadLWPid tests it for null first.
UT_ThreadLwpNode* findLocked(UT_ThreadId thread) {
    for (UT_ThreadLwpNode* n = thread_data->buckets[bucketOf(thread)]; n != nullptr; n = n->next) {
        if (pthread_equal(n->thread, thread)) return n;
    }
    return nullptr;
}

// Unlocks before exit, which runs exit handlers and static destructors in this same thread; one
// that took the mutex would otherwise hang.
[[noreturn]] void allocationFailed(const char* text) {
    pthread_mutex_unlock(&thread_data_mutex);
    fputs(text, stderr);
    exit(1);
}

}  // namespace

void UT_PlatformThreadInit(void) {
    zvutil::registerCurrentThread();
    UT_ThreadId me = pthread_self();
    int32_t lwp = (int32_t)syscall(SYS_gettid);
    pthread_mutex_lock(&thread_data_mutex);
    if (thread_data == nullptr) {
        thread_data = static_cast<UT_ThreadLwpTable*>(calloc(1, sizeof(UT_ThreadLwpTable)));
        if (thread_data == nullptr)
            allocationFailed("Could not allocate thread id mapping hashtable, exiting.\n");
    }
    UT_ThreadLwpNode* node = findLocked(me);
    // An ended thread's node stays behind and its pthread_t can be given to a new thread, so the
    // old LWP is overwritten. This also keeps one node per thread value, however often a thread
    // calls in.
    if (node != nullptr) {
        node->lwp = lwp;
    } else {
        node = static_cast<UT_ThreadLwpNode*>(calloc(1, sizeof(UT_ThreadLwpNode)));
        if (node == nullptr) allocationFailed("Could not allocate thread id mapping entry, exiting.\n");
        node->thread = me;
        node->lwp = lwp;
        node->next = thread_data->buckets[bucketOf(me)];
        thread_data->buckets[bucketOf(me)] = node;
    }
    pthread_mutex_unlock(&thread_data_mutex);
}

// Answers -1 both before the table exists and for a thread without a node. A non-negative LWP may
// belong to a thread that has since ended, so UT_GetThreadTime probes it before use.
int32_t getThreadLWPid(UT_ThreadId thread) {
    pthread_mutex_lock(&thread_data_mutex);
    UT_ThreadLwpNode* node = thread_data == nullptr ? nullptr : findLocked(thread);
    int32_t lwp = node == nullptr ? -1 : node->lwp;
    pthread_mutex_unlock(&thread_data_mutex);
    return lwp;
}
