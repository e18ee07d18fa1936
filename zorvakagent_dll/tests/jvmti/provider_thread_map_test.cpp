/*
 * Checks the map that ties a thread's JNIEnv to a reference to its thread object, first step by
 * step and then under concurrent use. insert and remove hand back the reference they displace,
 * which the caller then has to delete, while withThread lends one to a callback. The last test
 * marks references as deleted to see whether a reader is ever lent one too late.
 */
#include "provider_thread_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Stand-ins: the map never looks behind a JNIEnv or a reference.
JNIEnv* envOf(uintptr_t n) {
    return reinterpret_cast<JNIEnv*>(n * 64);
}
jthread refOf(uintptr_t n) {
    return reinterpret_cast<jthread>(n * 16);
}
uintptr_t numberOf(jthread ref) {
    // Undoes refOf: number 10 becomes address 160, and 160 / 16 is 10 again.
    return reinterpret_cast<uintptr_t>(ref) / 16;
}

TEST(ProviderThreadMap, AnEntryLivesFromItsThreadsAnnouncementToItsEnd) {
    ProviderThreadMap map;
    EXPECT_EQ(map.insert(envOf(1), refOf(10)), nullptr);
    EXPECT_EQ(map.withThread(envOf(1), [](jthread ref) { return ref; }), refOf(10));
    EXPECT_EQ(map.withThread(envOf(2), [](jthread ref) { return ref; }), nullptr) << "never announced";
    EXPECT_EQ(map.remove(envOf(1)), refOf(10)) << "the caller deletes what the end hands back";
    EXPECT_EQ(map.remove(envOf(1)), nullptr) << "an end comes once";
    EXPECT_EQ(map.withThread(envOf(1), [](jthread ref) { return ref; }), nullptr);
    EXPECT_EQ(map.size(), 0u);
}

TEST(ProviderThreadMap, AReusedEnvironmentHandsBackTheEndedThreadsReference) {
    ProviderThreadMap map;
    map.insert(envOf(1), refOf(10));
    EXPECT_EQ(map.insert(envOf(1), refOf(11)), refOf(10)) << "it would leak, and name the wrong thread";
    EXPECT_EQ(map.withThread(envOf(1), [](jthread ref) { return ref; }), refOf(11));
    EXPECT_EQ(map.size(), 1u);
}

// Threads announce and end themselves while others look them up: a reference handed to a reader is
// never one that its thread's end has already handed back for deletion.
TEST(ProviderThreadMap, NoReaderSeesAReferenceAfterItsThreadEnded) {
    constexpr int kOwners = 4, kRounds = 3000;
    ProviderThreadMap map;
    // Numbers start at 1, as 0 would make a null reference, so index 0 stays unused and the size
    // is 4 * 3000 + 1.
    std::vector<std::atomic<bool>> deleted(kOwners * kRounds + 1);
    std::atomic<bool> stop{false};
    std::atomic<long> seen{0};
    std::atomic<bool> stale{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                for (uintptr_t owner = 1; owner <= kOwners; ++owner) {
                    map.withThread(envOf(owner), [&](jthread ref) {
                        // Read inside the callback, where the reference must still be valid. After
                        // withThread returns, its thread may end at any moment and the flag could
                        // rightly be set.
                        if (deleted[numberOf(ref)].load()) stale = true;
                        ++seen;
                        return ref;
                    });
                }
            }
        });
    }
    std::vector<std::thread> owners;
    for (uintptr_t owner = 1; owner <= kOwners; ++owner) {
        owners.emplace_back([&, owner] {
            for (uintptr_t round = 0; round < kRounds; ++round) {
                // Gives each round its own number: owner 2 starts at 1 + 3000 = 3001, and owner 4
                // ends at 1 + 9000 + 2999 = 12000, the last index.
                uintptr_t n = 1 + (owner - 1) * kRounds + round;
                EXPECT_EQ(map.insert(envOf(owner), refOf(n)), nullptr);
                jthread ended = map.remove(envOf(owner));
                EXPECT_EQ(ended, refOf(n));
                deleted[numberOf(ended)] = true;  // what DeleteGlobalRef would do
            }
        });
    }
    // Owners are joined first so that readers keep looking until the last round is over.
    for (std::thread& t : owners) t.join();
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_FALSE(stale);
    EXPECT_EQ(map.size(), 0u) << "no reference is left behind";
}

}  // namespace
