// Suspension under load: 32 threads deliver a bounded number of events while two threads suspend and
// resume in a loop. While a suspension holds, no other thread may be inside a delivery. A watchdog ends
// the process with a failure instead of letting a deadlock hang the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "zvapi.h"

namespace {

void busyWork(int i) {
    static std::atomic<int> sink{0};
    sink.fetch_add(i, std::memory_order_relaxed);
}

constexpr int kDispatchers = 32;
constexpr int kEventsEach = 500;
constexpr int kSuspenders = 2;
constexpr auto kWatchdog = std::chrono::seconds(120);  // TSan runs are far slower than normal ones

std::atomic<int> inside{0};  // threads inside a client's dispatch function
std::atomic<long> delivered{0};
std::atomic<int> violations{0};  // a suspension held while someone was inside
std::atomic<long> suspensions{0};
std::atomic<bool> suspended{false};  // set by a suspender between AG_Suspend and AG_Resume

int32_t countingClient(ZVAPI_Event*) {
    inside.fetch_add(1);
    if (suspended.load()) violations.fetch_add(1);  // a delivery began while a suspension held
    delivered.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < 50; ++i) busyWork(i);  // stay inside long enough to be seen
    inside.fetch_sub(1);
    return 1;
}

int marker;

class Watchdog {
  public:
    Watchdog() : thread_([this] { run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> g(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    void run() {
        std::unique_lock<std::mutex> g(m_);
        if (!cv_.wait_for(g, kWatchdog, [this] { return done_; })) {
            std::fprintf(stderr,
                         "watchdog: suspension stress did not finish (deadlock?): %ld delivered, %ld "
                         "suspensions\n",
                         delivered.load(), suspensions.load());
            std::_Exit(1);
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

TEST(SuspensionStress, NoDeliveryRunsWhileASuspensionHolds) {
    initSuspendVars();
    int32_t id = AG_RegisterDll("stress", countingClient);
    ASSERT_GE(id, 0);
    const int32_t events[] = {ZVAPI_EVENT_METHOD_ENTRY, ZVAPI_EVENT_METHOD_EXIT, ZVAPI_EVENT_LINE_EXECUTE,
                              ZVAPI_EVENT_OBJECT_ALLOC};
    for (int32_t ev : events) AG_RegisterEvent(id, ev, &marker);

    Watchdog watchdog;
    std::atomic<int> dispatchersLeft{kDispatchers};
    std::vector<std::thread> threads;
    for (int t = 0; t < kDispatchers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEventsEach; ++i) {
                ZVAPI_Event e{};
                e.id = events[(t + i) % 4];
                AG_DispatchEvent(&e);
                // Pauses let numactive fall to zero now and then, so suspensions happen mid-run.
                if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            dispatchersLeft.fetch_sub(1);
        });
    }
    for (int s = 0; s < kSuspenders; ++s) {
        threads.emplace_back([&] {
            while (dispatchersLeft.load() > 0) {
                AG_Suspend();
                suspended.store(true);
                if (inside.load() != 0) violations.fetch_add(1);
                std::this_thread::sleep_for(
                    std::chrono::microseconds(30));  // time to slip in, were the bracket to leak
                if (inside.load() != 0) violations.fetch_add(1);
                suspensions.fetch_add(1);
                suspended.store(false);
                AG_Resume();
            }
        });
    }
    for (auto& th : threads) th.join();

    EXPECT_EQ(violations.load(), 0) << "a delivery ran while AG_Suspend held";
    EXPECT_EQ(delivered.load(), static_cast<long>(kDispatchers) * kEventsEach) << "every event arrives once";
    EXPECT_GT(suspensions.load(), 0);
    std::printf("%ld suspensions during %ld deliveries\n", suspensions.load(), delivered.load());
    EXPECT_EQ(numactive, 0u) << "every bracket entered was left";
    EXPECT_EQ(request_suspend, 0);
}
