// The suspension protocol seen from several threads: who waits at the bracket, who passes, and when
// AG_Suspend returns. Every wait is bounded: a thread that should have finished fails the test.
#include "suspension.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "zvapi.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> deliveries{0};
std::atomic<bool> holdInside{false};  // while set, a delivery of event 30 stays inside its client
std::atomic<bool> insideHeld{false};

int32_t client(ZVAPI_Event* e) {
    if (e->id == ZVAPI_EVENT_VIEWER_CONNECTED) {
        insideHeld = true;
        while (holdInside) std::this_thread::sleep_for(1ms);
        insideHeld = false;
    }
    ++deliveries;
    return 1;
}

int marker;

// A deadlocked case would hang in a join; end the process with a failure instead.
void startWatchdog() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "watchdog: suspension tests did not finish (deadlock?)\n");
        std::_Exit(1);
    }).detach();
}

class OneClient : public testing::Environment {
  public:
    void SetUp() override {
        startWatchdog();
        initSuspendVars();
        int32_t id = AG_RegisterDll("profiler", client);
        for (int32_t ev = 0; ev < ZVAPI_EVENT_COUNT; ++ev) AG_RegisterEvent(id, ev, &marker);
    }
};
testing::Environment* const env = testing::AddGlobalTestEnvironment(new OneClient);

// A thread that runs fn once; done() tells whether it has finished.
class Worker {
  public:
    template <typename Fn>
    explicit Worker(Fn fn)
        : thread_([this, fn] {
              fn();
              finished_ = true;
          }) {}
    ~Worker() {
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return finished_; }
    // True once finished within the time; the caller fails otherwise.
    bool finishesWithin(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!finished_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return finished_;
    }

  private:
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

int32_t send(int32_t id) {
    ZVAPI_Event e{};
    e.id = id;
    return AG_DispatchEvent(&e);
}

bool suspensionRequested() {
    UT_MutexLock(&susp_mutex);
    bool r = request_suspend != 0;
    UT_MutexUnlock(&susp_mutex);
    return r;
}

constexpr auto kBlocked = 150ms;  // how long a blocked thread is watched before it counts as blocked
constexpr auto kLimit = 5s;       // how long a released thread may take

}  // namespace

TEST(Suspension, OtherThreadsWaitAtTheBracketUntilResume) {
    AG_Suspend();
    Worker other([] { send(ZVAPI_EVENT_METHOD_ENTRY); });
    std::this_thread::sleep_for(kBlocked);
    EXPECT_FALSE(other.done()) << "a method entry must wait while the suspension holds";
    AG_Resume();
    EXPECT_TRUE(other.finishesWithin(kLimit));
}

TEST(Suspension, CollectionEventsAreNeverBlocked) {
    const int32_t ids[] = {ZVAPI_EVENT_OBJECT_FREE, ZVAPI_EVENT_OBJECT_MOVE, ZVAPI_EVENT_GC_START,
                           ZVAPI_EVENT_GC_FINISH};
    AG_Suspend();
    for (int32_t id : ids) {
        Worker other([id] { send(id); });
        EXPECT_TRUE(other.finishesWithin(kLimit)) << "event " << id << " waited for the suspension";
        if (!other.done()) AG_Resume();  // let the worker go so the test can end
    }
    AG_Resume();
}

TEST(Suspension, SuspenderStillDeliversItsOwnEvents) {
    AG_Suspend();
    int before = deliveries;
    EXPECT_EQ(send(ZVAPI_EVENT_METHOD_ENTRY), 1);
    EXPECT_EQ(send(ZVAPI_EVENT_SNAPSHOT), 1);
    EXPECT_EQ(deliveries, before + 2);
    AG_Resume();
    EXPECT_EQ(AG_GetThreadLocalStorage()->active, 0) << "AG_Resume takes back the suspender's count";
}

TEST(Suspension, SuspendWaitsForADeliveryInProgress) {
    holdInside = true;
    Worker inside([] { send(ZVAPI_EVENT_VIEWER_CONNECTED); });
    while (!insideHeld) std::this_thread::sleep_for(1ms);
    Worker suspender([] { AG_Suspend(); });
    std::this_thread::sleep_for(kBlocked);
    EXPECT_FALSE(suspender.done()) << "AG_Suspend returned while another thread was delivering";
    holdInside = false;
    EXPECT_TRUE(inside.finishesWithin(kLimit));
    ASSERT_TRUE(suspender.finishesWithin(kLimit));
    // The suspension belongs to the worker's record; lifting it from here is what the controller does.
    AG_Resume();
    EXPECT_FALSE(suspensionRequested());
}

TEST(Suspension, MarkedThreadPassesAndIsNotWaitedFor) {
    std::atomic<bool> release{false};
    std::atomic<bool> marked{false};
    std::atomic<int> sentDuring{0};
    Worker markedThread([&] {
        AG_PreventThreadSuspend();
        marked = true;
        while (!release) {
            if (suspensionRequested() && sentDuring == 0) sentDuring = send(ZVAPI_EVENT_METHOD_ENTRY) + 1;
            std::this_thread::sleep_for(1ms);
        }
        AG_AllowThreadSuspend();
    });
    while (!marked) std::this_thread::sleep_for(1ms);
    Worker suspender([] { AG_Suspend(); });
    EXPECT_TRUE(suspender.finishesWithin(kLimit)) << "AG_Suspend waited for a marked thread";
    auto end = std::chrono::steady_clock::now() + kLimit;
    while (sentDuring == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(sentDuring, 2) << "the marked thread delivered during the suspension";
    AG_Resume();
    release = true;
    EXPECT_TRUE(markedThread.finishesWithin(kLimit));
}

TEST(Suspension, SecondSuspenderReturnsOnlyAfterTheFirstResumes) {
    AG_Suspend();
    Worker second([] {
        AG_Suspend();
        AG_Resume();
    });
    std::this_thread::sleep_for(kBlocked);
    EXPECT_FALSE(second.done()) << "two suspensions held at once";
    AG_Resume();
    EXPECT_TRUE(second.finishesWithin(kLimit));
    EXPECT_FALSE(suspensionRequested());
}

TEST(Suspension, ExclusiveOperationHoldsOffSuspensionUntilAllowed) {
    preventSuspend();
    Worker suspender([] {
        AG_Suspend();
        AG_Resume();
    });
    std::this_thread::sleep_for(kBlocked);
    EXPECT_FALSE(suspender.done()) << "AG_Suspend ran during an exclusive operation";
    allowSuspend();
    EXPECT_TRUE(suspender.finishesWithin(kLimit));
}

TEST(Suspension, ExclusiveOperationWaitsForASuspensionToEnd) {
    AG_Suspend();
    Worker exclusive([] {
        preventSuspend();
        allowSuspend();
    });
    std::this_thread::sleep_for(kBlocked);
    EXPECT_FALSE(exclusive.done());
    AG_Resume();
    EXPECT_TRUE(exclusive.finishesWithin(kLimit));
}

// A thread inside a delivery that asks for a suspension while another is being established must not
// hold that one up: its own delivery leaves numactive while it queues.
TEST(Suspension, QueuedSuspenderInsideADeliveryDoesNotHoldUpTheFirst) {
    std::atomic<bool> secondInside{false};
    std::atomic<bool> askSecond{false};
    Worker second([&] {
        ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
        enterDeliveryBracket(self);  // as a client handler running inside a delivery
        secondInside = true;
        while (!askSecond) std::this_thread::sleep_for(1ms);
        AG_Suspend();
        AG_Resume();
        leaveDeliveryBracket(self);
    });
    while (!secondInside) std::this_thread::sleep_for(1ms);
    Worker first([] {
        AG_Suspend();
        AG_Resume();
    });
    std::this_thread::sleep_for(kBlocked);
    EXPECT_FALSE(first.done()) << "the first suspender must wait for the delivery in progress";
    askSecond = true;
    EXPECT_TRUE(first.finishesWithin(kLimit)) << "the queued suspender held up the first";
    EXPECT_TRUE(second.finishesWithin(kLimit));
    EXPECT_EQ(numactive, 0u);
}

TEST(Suspension, UnbalancedResumeAndAllowChangeNothing) {
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    AG_Resume();
    AG_AllowThreadSuspend();
    EXPECT_EQ(self->active, 0);
    EXPECT_EQ(self->prevent, 0);
    EXPECT_FALSE(suspensionRequested());
}

struct NestedCase {
    const char* what;
    void (*hold)();
    void (*release)();
    void (*nested)();
    void (*nestedRelease)();
    const char* message;
};

const NestedCase kNestedCases[] = {
    {"suspend twice", AG_Suspend, AG_Resume, AG_Suspend, AG_Resume,
     "AG_Suspend refused: the calling thread already holds the suspension"},
    {"exclusive operation twice", preventSuspend, allowSuspend, preventSuspend, allowSuspend,
     "preventSuspend refused: the calling thread already holds the exclusive operation"},
    {"suspend inside the exclusive operation", preventSuspend, allowSuspend, AG_Suspend, AG_Resume,
     "AG_Suspend refused: the calling thread already holds the exclusive operation"},
    {"exclusive operation inside the suspension", AG_Suspend, AG_Resume, preventSuspend, allowSuspend,
     "preventSuspend refused: the calling thread already holds the suspension"},
};

// The nested call would wait for its own thread for ever. It is refused with a message, and its
// matching release leaves the outer hold as it was: another thread stays out until the outer release.
TEST(Suspension, ANestedHoldOnTheSameThreadIsRefusedAndChangesNothing) {
    for (const NestedCase& c : kNestedCases) {
        SCOPED_TRACE(c.what);
        ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
        c.hold();
        const int32_t active = self->active;
        const int32_t requested = request_suspend, prevented = prevent_suspend;
        testing::internal::CaptureStderr();
        c.nested();  // a deadlock here ends the run through the watchdog
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(self->active, active);
        EXPECT_EQ(request_suspend, requested);
        EXPECT_EQ(prevent_suspend, prevented);

        c.nestedRelease();
        EXPECT_EQ(request_suspend, requested) << "the refused call's release must not end the outer hold";
        EXPECT_EQ(prevent_suspend, prevented);
        Worker other([] {
            AG_Suspend();
            AG_Resume();
        });
        std::this_thread::sleep_for(kBlocked);
        EXPECT_FALSE(other.done()) << "another thread got in while the outer hold stands";
        c.release();
        EXPECT_TRUE(other.finishesWithin(kLimit));
        EXPECT_FALSE(suspensionRequested());
        EXPECT_EQ(prevent_suspend, 0);
        EXPECT_EQ(self->active, 0);
    }
}
