// The AgentInfo natives against a program-wide suspension: while one thread holds a suspension, no
// other thread's native delivers; after the resume they all go on. Bounded loops with time limits.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zvapi.h"

extern "C" {
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(JNIEnv*, jclass);
}

namespace {

std::atomic<long> deliveries{0};

int32_t countDelivery(ZVAPI_Event*) {
    deliveries.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

using Clock = std::chrono::steady_clock;

// Waits until deliveries exceed floor or the limit passes; true when they did.
bool deliveriesPass(long floor, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (deliveries.load() > floor) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(NativesSuspension, NativesWaitOutASuspensionAndResumeAfterIt) {
    initSuspendVars();
    int32_t client = AG_RegisterDll("suspension", countDelivery);
    ASSERT_GE(client, 0);
    AG_RegisterEvent(client, ZVAPI_EVENT_METHOD_ENTRY, reinterpret_cast<void*>(1));
    AG_RegisterEvent(client, ZVAPI_EVENT_METHOD_EXIT, reinterpret_cast<void*>(1));

    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            for (long n = 0; n < 50000000 && !stop.load(); ++n) {
                Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntry(nullptr, nullptr);
                Java_com_vdx_zorvak_agentinfo_AgentInfo_methodExit(nullptr, nullptr);
            }
        });
    }
    ASSERT_TRUE(deliveriesPass(1000, std::chrono::seconds(10))) << "the callers deliver";

    for (int round = 0; round < 3; ++round) {
        AG_Suspend();
        long held = deliveries.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(deliveries.load(), held) << "no native delivers while the suspension is in force";
        AG_Resume();
        EXPECT_TRUE(deliveriesPass(held + 100, std::chrono::seconds(10)))
            << "deliveries go on after the resume";
    }
    stop.store(true);
    for (std::thread& t : callers) t.join();
}

}  // namespace
