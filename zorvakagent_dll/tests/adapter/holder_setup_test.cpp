// The holder set-up at VM initialisation, through a synthetic VM's JNI: the natives registered in
// order (the nine of the classic set, then the numbered entries), the "profile" flag, event 29, and the
// failures that end the process with status 1.
#include <gtest/gtest.h>

#include "synthetic_vm.h"
#include "zv_test/child_process.h"

using zv_test::ChildResult;
using zv_test::expectClean;
using zv_test::runInChild;

namespace {

SyntheticVm& vm() {
    return SyntheticVm::instance();
}

// Each entry is a native's name with its JNI descriptor joined on, the form in which
// registeredNames holds it. Position matters, because the first test compares the two lists index
// by index: a native added, removed or moved in the agent needs the same change here.
const char* const kNatives[] = {
    "methodEntry()V",
    "methodExit()V",
    "methodEntryNative()V",
    "methodExitNative()V",
    "methodEntryFiltered()V",
    "methodExitFiltered()V",
    "methodEntryNativeFiltered()V",
    "methodExitNativeFiltered()V",
    "lineExecute(I)V",
    "methodEntryNumbered(I)V",
    "methodEntryNativeNumbered(I)V",
    "methodEntryFilteredNumbered(I)V",
    "methodEntryNativeFilteredNumbered(I)V",
};
// The array's bytes divided by those of one pointer, 13 for the list above. The test compares the
// sizes before its loop indexes registeredNames.
constexpr size_t kNativeCount = sizeof kNatives / sizeof kNatives[0];

TEST(HolderSetup, RegistersTheNativesSetsProfileAndTellsTheClients) {
    ChildResult r = runInChild([] {
        RecordingClient client("holder", {28, 29});
        // Without this flag, or the coverage flag the failure test uses, no native is registered.
        // It is set before load(), together with the client's registration.
        InstrumentationState |= ZVAPI_INSTR_TIMING;
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        CHILD_CHECK(vm().foundClass == "com/vdx/zorvak/agentinfo/AgentInfo");
        CHILD_CHECK(vm().registeredNames.size() == kNativeCount);
        for (size_t i = 0; i < kNativeCount; ++i) CHILD_CHECK(vm().registeredNames[i] == kNatives[i]);
        CHILD_CHECK(vm().profileSet);
        auto seen = client.events();
        // The order is the point: the client hears 29 before 28, although it listed 28 first. The
        // string literal is a non-null pointer and so true; it just carries the reason inside the
        // checked expression.
        CHILD_CHECK(seen.size() == 2 && seen[0].id == 29 && seen[1].id == 28 && "ready before VM init");
        CHILD_CHECK(seen[0].pointer == reinterpret_cast<void*>(uintptr_t{0xC1A55}));
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

// Event 29 does not depend on the natives: it still arrives once when the set-up registers nothing
// and leaves the profile flag alone.
TEST(HolderSetup, WithoutTimingOrCoverageNothingIsRegistered) {
    ChildResult r = runInChild([] {
        RecordingClient client("holder", {29});
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        CHILD_CHECK(vm().registeredNames.empty() && !vm().profileSet);
        CHILD_CHECK(client.count(29) == 1);
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

// One flag is true per row, so that the set-up gets as far as that step and stops there.
struct FailureCase {
    const char* what;
    bool findClassFails, registerFails, profileMissing;
    const char* message;
};

const FailureCase kFailures[] = {
    {"no holder class", true, false, false,
     "Unable to get class to instrument for Zorvak; VM may be unsupported\n"},
    {"natives refused", false, true, false, "Unable to instrument for Zorvak; VM may be unsupported\n"},
    {"no profile flag", false, false, true,
     "Unable to enable instrumention for Zorvak; VM may be unsupported\n"},
};

TEST(HolderSetup, FailuresEndTheProcessWithStatusOne) {
    for (const FailureCase& c : kFailures) {
        ChildResult r = runInChild([&] {
            RecordingClient client("holder", {28, 29});
            InstrumentationState |= ZVAPI_INSTR_COVERAGE;
            vm().findClassFails = c.findClassFails;
            vm().registerFails = c.registerFails;
            vm().profileMissing = c.profileMissing;
            // Loading still succeeds with the fault in place. The failure comes out in initDone(),
            // which must not return, so "survived" may not appear in the output.
            CHILD_CHECK(vm().load() == 0);
            vm().initDone();
            printf("survived\n");
            return 0;
        });
        // Status 1 counts just when the child ended by exiting; a child killed by a signal would
        // fail here.
        EXPECT_TRUE(r.exited) << c.what;
        EXPECT_EQ(r.status, 1) << c.what << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << r.err;
        EXPECT_EQ(r.out.find("survived"), std::string::npos) << c.what;
    }
}

}  // namespace
