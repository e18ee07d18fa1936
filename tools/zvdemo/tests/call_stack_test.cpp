// Call counts and inclusive times from scripted entry/exit sequences with chosen clock values, and
// the per-method counters under several threads at once.
#include "call_stack.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using zvdemo::CallStack;
using zvdemo::peekFigures;

// One step of a script: enter method (a letter, '-' for an unknown method) or exit (')'), at a time.
struct Step {
    char what;
    uint64_t time;
};

// The figures a method must have once the script is over, in the clock units of the steps.
struct Expected {
    char method;
    uint64_t calls;
    uint64_t inclusive;
};

struct ScriptCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Expected> expected;
    size_t depthAfter;
};

// In "nested calls" B runs from 2 to 5 and from 6 to 7, so it gets 3 + 1 = 4, while A gets the
// whole 10, B's time included. In "mutual recursion" the inner A adds nothing, because A is
// already on the stack, and B gets 6 - 1 = 5. In the last case A is outermost twice, so it gets 3
// + 5 = 8.
const ScriptCase kScripts[] = {
    {"nested calls",
     {{'A', 0}, {'B', 2}, {')', 5}, {'B', 6}, {')', 7}, {')', 10}},
     {{'A', 1, 10}, {'B', 2, 4}},
     0},
    {"recursion charged once",
     {{'A', 0}, {'A', 1}, {'A', 2}, {')', 8}, {')', 9}, {')', 10}},
     {{'A', 3, 10}},
     0},
    {"mutual recursion",
     {{'A', 0}, {'B', 1}, {'A', 2}, {')', 3}, {')', 6}, {')', 10}},
     {{'A', 2, 10}, {'B', 1, 5}},
     0},
    {"unknown method keeps exits paired", {{'A', 0}, {'-', 1}, {')', 4}, {')', 10}}, {{'A', 1, 10}}, 0},
    {"exit before any entry is ignored", {{')', 1}, {')', 2}, {'A', 3}, {')', 7}}, {{'A', 1, 4}}, 0},
    {"open frames charge nothing yet", {{'A', 0}, {'B', 1}, {')', 3}}, {{'A', 1, 0}, {'B', 1, 2}}, 1},
    {"recursion after the outer call ended counts anew",
     {{'A', 0}, {'A', 1}, {')', 2}, {')', 3}, {'A', 10}, {')', 15}},
     {{'A', 3, 8}},
     0},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class CallStackScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(CallStackScript, ChargesCallsAndOutermostTime) {
    const ScriptCase& c = GetParam();
    // Zeroed records have no block yet, so each case counts from nothing. A letter picks its
    // record by distance from 'A': 'B' is index 1.
    ZVAPI_Method methods[26] = {};
    CallStack stack;
    for (const Step& step : c.steps) {
        if (step.what == ')') {
            stack.exited(step.time);
        } else {
            stack.entered(step.what == '-' ? nullptr : &methods[step.what - 'A'], step.time);
        }
    }
    EXPECT_EQ(stack.depth(), c.depthAfter);
    for (const Expected& e : c.expected) {
        const zvdemo::MethodFigures* figures = peekFigures(&methods[e.method - 'A']);
        ASSERT_NE(figures, nullptr) << e.method;
        EXPECT_EQ(figures->calls.load(), e.calls) << e.method;
        EXPECT_EQ(figures->inclusiveNanos.load(), e.inclusive) << e.method;
    }
    // The first entry of a method allocated its block with new, so the test deletes it; for unused
    // letters this deletes null, which does nothing.
    for (ZVAPI_Method& m : methods) delete peekFigures(&m);
}

INSTANTIATE_TEST_SUITE_P(Scripts, CallStackScript, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             std::string name = info.param.name;
                             // Test names cannot hold spaces, so "nested calls" becomes
                             // "nested_calls".
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(CallStack, MethodNeverEnteredHasNoFigures) {
    ZVAPI_Method method = {};
    EXPECT_EQ(peekFigures(&method), nullptr);
}

TEST(CallStack, ThreadsSharingOneMethodLoseNoCalls) {
    ZVAPI_Method method = {};
    constexpr int kThreads = 4, kCalls = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&method] {
            // Each thread has a stack of its own, so only the method's block is shared.
            CallStack stack;
            for (int i = 0; i < kCalls; ++i) {
                stack.entered(&method, 10);
                stack.exited(13);
            }
        });
    }
    // The counters are relaxed; joining the threads first makes their final values visible here.
    for (std::thread& t : threads) t.join();
    const zvdemo::MethodFigures* figures = peekFigures(&method);
    ASSERT_NE(figures, nullptr);
    EXPECT_EQ(figures->calls.load(), uint64_t{kThreads} * kCalls)
        << "the first entries race to create the block";
    // Each call lasts 13 - 10 = 3, so 4 threads with 20000 calls each give 240000.
    EXPECT_EQ(figures->inclusiveNanos.load(), uint64_t{kThreads} * kCalls * 3);
    delete figures;
}

}  // namespace
