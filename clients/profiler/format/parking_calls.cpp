/*
 * Decides whether the class and method named at a call site are a waiting call by looking them up
 * in a constant table: isParkingCall finds the owner's row and listed searches that row's names.
 * Both names are compared whole, and no class hierarchy is consulted.
 */
#include "parking_calls.h"

#include <cstring>

namespace zvprofile {

namespace {

struct ParkingCall {
    const char* owner;
    const char* methods;  // names separated by blanks
};

// A class needs its own row even when its interface has one, as LinkedBlockingQueue does beside
// BlockingQueue. Keep one row per owner and single blanks between names.
const ParkingCall kParkingCalls[] = {
    {"java/lang/Object", "wait"},
    {"java/lang/Thread", "sleep join"},
    {"java/lang/Process", "waitFor"},
    {"java/util/concurrent/locks/LockSupport", "park parkNanos parkUntil"},
    {"jdk/internal/misc/Unsafe", "park"},
    {"sun/misc/Unsafe", "park"},
    {"java/util/concurrent/CountDownLatch", "await"},
    {"java/util/concurrent/CyclicBarrier", "await"},
    {"java/util/concurrent/Phaser", "awaitAdvance awaitAdvanceInterruptibly arriveAndAwaitAdvance"},
    {"java/util/concurrent/Semaphore", "acquire acquireUninterruptibly"},
    {"java/util/concurrent/Exchanger", "exchange"},
    {"java/util/concurrent/locks/Condition", "await awaitNanos awaitUninterruptibly awaitUntil"},
    {"java/util/concurrent/Future", "get"},
    {"java/util/concurrent/FutureTask", "get"},
    {"java/util/concurrent/CompletableFuture", "get join"},
    {"java/util/concurrent/ExecutorService", "awaitTermination invokeAll invokeAny"},
    {"java/util/concurrent/ThreadPoolExecutor", "awaitTermination"},
    {"java/util/concurrent/BlockingQueue", "take put"},
    {"java/util/concurrent/LinkedBlockingQueue", "take put"},
    {"java/util/concurrent/ArrayBlockingQueue", "take put"},
    {"java/util/concurrent/SynchronousQueue", "take put"},
    {"java/util/concurrent/PriorityBlockingQueue", "take"},
    {"java/util/concurrent/DelayQueue", "take"},
    {"java/util/concurrent/LinkedBlockingDeque", "take put takeFirst takeLast putFirst putLast"},
};

bool listed(const char* names, const char* method) {
    size_t length = std::strlen(method);
    for (const char* at = names; *at != '\0';) {
        const char* end = std::strchr(at, ' ');
        size_t n = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        // Lengths are compared first so that a prefix does not match: in "park parkNanos
        // parkUntil", parkNanos skips the 4-letter park and matches the second name.
        if (n == length && std::strncmp(at, method, n) == 0) return true;
        if (end == nullptr) break;
        at = end + 1;
    }
    return false;
}

}  // namespace

bool isParkingCall(const char* owner, const char* method) {
    if (owner == nullptr || method == nullptr) return false;
    for (const ParkingCall& call : kParkingCalls) {
        // The first row with this owner decides, so a second row for it would never be read.
        // Descriptors take no part: every overload of Object.wait counts.
        if (std::strcmp(call.owner, owner) == 0) return listed(call.methods, method);
    }
    return false;
}

}  // namespace zvprofile
