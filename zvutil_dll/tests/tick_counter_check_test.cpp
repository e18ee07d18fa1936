// The counter check's decisions over a scripted platform (compiled in from src/share). The real
// platform is exercised by timing_test.
#include "tick_counter_check.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using zvutil::ProcessorState;

// Processors by identifier; anything not listed is missing.
class ScriptedPlatform : public zvutil::TickCheckPlatform {
  public:
    std::map<int, ProcessorState> processors;
    std::set<int> trapping;      // a read on these traps
    std::set<int> refusingBind;  // binding to these fails
    int queryError = EIO;        // for kError processors
    int limit = 64;
    bool trapInstalls = true;
    // -1 means not bound, so a read made without a binding would appear as -1 in the list.
    int bound = -1;
    std::vector<int> read;  // processors read, in order
    bool restored = false;

    bool installTrap() override { return trapInstalls; }
    bool restoreTrap() override {
        restored = true;
        return true;
    }
    // Counts only kOnline entries, including those whose identifier lies at or above limit. A
    // kError processor is not counted.
    int onlineProcessors() override {
        int n = 0;
        for (auto& p : processors) n += p.second == ProcessorState::kOnline;
        return n;
    }
    int processorLimit() override { return limit; }
    // The error place is written only for kError; in the other states it keeps what the caller put
    // there.
    ProcessorState query(int id, int* error) override {
        auto it = processors.find(id);
        if (it == processors.end()) return ProcessorState::kMissing;
        if (it->second == ProcessorState::kError) *error = queryError;
        return it->second;
    }
    int bind(int id) override {
        // The error number is the return value, not errno, and a refused call leaves the earlier
        // binding in place.
        if (refusingBind.count(id)) return EINVAL;
        bound = id;
        return 0;
    }
    int unbind() override {
        bound = -1;
        return 0;
    }
    bool readCounter() override {
        // Recorded before the answer is given, so a processor that traps is listed too. False
        // stands for a read that trapped.
        read.push_back(bound);
        return trapping.count(bound) == 0;
    }
};

struct Outcome {
    bool available;
    std::string messages;
};

// Runs the check once and adds two expectations that hold for every scenario, whether it succeeds
// or fails: handler restored and thread unbound. The platform is passed by reference, so a test
// can look at its read list afterwards.
Outcome check(ScriptedPlatform& platform) {
    char* text = nullptr;
    size_t size = 0;
    FILE* messages = open_memstream(&text, &size);
    const bool available = zvutil::runTickCounterCheck(platform, messages);
    // An open_memstream buffer and its size are settled only by a flush or close, so the stream is
    // closed before they are read. The buffer is then the caller's to free.
    fclose(messages);
    Outcome outcome{available, std::string(text, size)};
    free(text);
    EXPECT_TRUE(platform.restored) << "the previous trap handler is always put back";
    EXPECT_EQ(platform.bound, -1) << "the thread is unbound at the end";
    return outcome;
}

TEST(TickCounterCheck, EveryOnlineProcessorReadsTheCounter) {
    ScriptedPlatform p;
    // The offline processor sits between the two online ones, so the check has to step over it to
    // reach the second.
    p.processors = {
        {0, ProcessorState::kOnline}, {1, ProcessorState::kOffline}, {2, ProcessorState::kOnline}};
    Outcome o = check(p);
    EXPECT_TRUE(o.available);
    EXPECT_EQ(o.messages, "");
    EXPECT_EQ(p.read, (std::vector<int>{0, 2})) << "offline processors are skipped";
}

TEST(TickCounterCheck, ALastProcessorAtIdentifierSixtyThreeIsReached) {
    ScriptedPlatform p;
    // With the limit at 64 the identifiers run from 0 to 63, so this is the last one possible. The
    // gap from 1 to 62 must not end the search.
    p.processors = {{0, ProcessorState::kOnline}, {63, ProcessorState::kOnline}};
    EXPECT_TRUE(check(p).available);
    EXPECT_EQ(p.read, (std::vector<int>{0, 63}));
}

TEST(TickCounterCheck, IdentifiersRunningOutBeforeEveryOnlineProcessorWasFoundMeansUnavailable) {
    ScriptedPlatform p;
    // Two processors are online, but only identifier 0 lies below the limit of 64. One found out
    // of two makes the counter unavailable, although no read trapped.
    p.processors = {{0, ProcessorState::kOnline}, {70, ProcessorState::kOnline}};
    p.limit = 64;
    EXPECT_FALSE(check(p).available);
}

TEST(TickCounterCheck, AProcessorTrappingAfterOthersReadIsOutOfSync) {
    ScriptedPlatform p;
    p.processors = {{0, ProcessorState::kOnline}, {1, ProcessorState::kOnline}, {2, ProcessorState::kOnline}};
    // Processor 0 reads first, and that makes the trap on 1 a mismatch worth a message. Processor
    // 2 is never tried.
    p.trapping = {1};
    Outcome o = check(p);
    EXPECT_FALSE(o.available);
    EXPECT_EQ(o.messages, "Error, processor 1 TICK register access is out of sync.\n");
    EXPECT_EQ(p.read, (std::vector<int>{0, 1})) << "the check stops at the trapping processor";
}

TEST(TickCounterCheck, ATrapOnTheFirstProcessorIsPlainUnavailability) {
    ScriptedPlatform p;
    p.processors = {{0, ProcessorState::kOnline}, {1, ProcessorState::kOnline}};
    // No processor has read the counter before the first trap, so there is nothing to be out of
    // sync with and no message is written.
    p.trapping = {0, 1};
    Outcome o = check(p);
    EXPECT_FALSE(o.available);
    EXPECT_EQ(o.messages, "");
}

TEST(TickCounterCheck, FailuresAreReportedAndMakeTheCounterUnavailable) {
    {
        // Each block builds its own platform, because the binding, the read list and the restored
        // flag would carry over from one check to the next.
        ScriptedPlatform p;
        // The message ends in the system's text for queryError, which is EIO unless a test changes
        // it.
        p.processors = {{0, ProcessorState::kError}, {1, ProcessorState::kOnline}};
        Outcome o = check(p);
        EXPECT_FALSE(o.available);
        EXPECT_EQ(o.messages, "Error accessing processor information: Input/output error\n");
    }
    {
        ScriptedPlatform p;
        p.processors = {{0, ProcessorState::kOnline}, {1, ProcessorState::kOnline}};
        // Processor 0 binds and reads normally; the refusal on 1 alone is enough to turn the
        // answer to false.
        p.refusingBind = {1};
        Outcome o = check(p);
        EXPECT_FALSE(o.available) << "a processor that could not be tried counts against the counter";
        EXPECT_EQ(o.messages, "Could not bind LWP: Invalid argument\n");
    }
    {
        ScriptedPlatform p;
        p.processors = {{0, ProcessorState::kOnline}};
        // Here a message goes together with a positive answer, so text in the stream does not by
        // itself mean the counter is unavailable. The shared helper still expects restoreTrap to
        // be called.
        p.trapInstalls = false;
        Outcome o = check(p);
        EXPECT_TRUE(o.available) << "the check goes on without its handler";
        EXPECT_EQ(o.messages, "Error installing illegal instruction signal handler\n");
    }
}

}  // namespace
