// Registry and delivery: registration limits and messages, the method-event callbacks, result ORing,
// rejected event ids and the client words. The registry is process-wide and cannot be emptied, so one
// environment registers the three clients every test here sees.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "client_registry.h"
#include "suspension.h"
#include "zvapi.h"

namespace {

// Runs the client registry and the dispatcher against three recording clients. ThreeClients
// registers them once, before the first test; withMarkers() then chooses who wants an event, and a
// dispatch reaches clientDispatch, which appends a Seen and returns its client's bit. Tests
// compare `seen`, the ORed result and the thread's counts. Markers, `seen` and client words carry
// over from test to test, so a test sets the markers it relies on and clears `seen` before it
// dispatches.
struct Seen {
    int client;
    int32_t id;
    ZVAPI_Thread_Local* record;
    int32_t active;  // the delivering thread's count while the client runs
};
// Needs no lock, because the one extra thread started in these tests dispatches nothing.
std::vector<Seen> seen;
// One bit per client, so the ORed result names who ran: 0x5 means clients 0 and 2.
int32_t results[3] = {0x1, 0x2, 0x4};

template <int N>
int32_t clientDispatch(ZVAPI_Event* e) {
    // The count is copied during the call because it has dropped back to 0 once the dispatch
    // returns.
    seen.push_back({N, e->id, e->threadLocal, e->threadLocal->active});
    return results[N];
}

int marker;  // any non-null marker
int32_t clients[3];

class ThreeClients : public testing::Environment {
  public:
    // The order matters: client numbers follow it, and N in clientDispatch<N> and the index into
    // `results` must equal the client's number.
    void SetUp() override {
        clients[0] = AG_RegisterDll("profiler", clientDispatch<0>);
        clients[1] = AG_RegisterDll("coverage", clientDispatch<1>);
        clients[2] = AG_RegisterDll("threads", clientDispatch<2>);
    }
};
// Done during static initialisation, so that the environment is known before the tests run.
// GoogleTest takes ownership of the object and deletes it.
testing::Environment* const env = testing::AddGlobalTestEnvironment(new ThreeClients);

void withMarkers(int32_t event, std::initializer_list<int32_t> who) {
    // Clears all three first, so a marker left by an earlier test cannot add a listener. For the
    // method events this also empties the callback, and the last client in `who` then becomes the
    // callback.
    for (int32_t c = 0; c < 3; ++c) AG_RegisterEvent(c, event, nullptr);
    for (int32_t c : who) AG_RegisterEvent(c, event, &marker);
}

}  // namespace

TEST(Registry, ClientsGetNumbersInOrderWithOwnNameCopies) {
    EXPECT_EQ(clients[0], 0);
    EXPECT_EQ(clients[1], 1);
    EXPECT_EQ(clients[2], 2);
    // A client's row holds its markers, indexed by event id, and its name in a slot of its own.
    EXPECT_STREQ(static_cast<const char*>(client_dlls[1][ZVAPI_CLIENT_SLOT_NAME]), "coverage");
    EXPECT_EQ(profiler_dll, client_dlls[2]) << "profiler_dll points at the latest row";
}

TEST(Registry, FourthClientIsRefusedWithTheMaximumMessage) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(AG_RegisterDll("extra", clientDispatch<0>), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Already have the maximum 3 clients"), std::string::npos) << err;
    // A refused registration must leave both the count and the latest row as they were.
    EXPECT_EQ(numclients, 3);
    EXPECT_EQ(profiler_dll, client_dlls[2]);
}

struct BadRegistration {
    int32_t client;
    int32_t event;
    const char* message;
};
// Each row pairs one bad argument with a good one, so the expected message can come only from the
// argument under test.
const BadRegistration kBadRegistrations[] = {
    {0, 37, "Bad callback event 37"},
    {0, -1, "Bad callback event -1"},
    {3, 1, "Bad client id 3"},
    {-1, 1, "Bad client id -1"},
};

TEST(Registry, BadRegistrationArgumentsReportAndChangeNothing) {
    // Puts a marker and a callback in place, so that a null written by one of the bad calls would
    // show up in the two checks at the end.
    withMarkers(ZVAPI_EVENT_METHOD_ENTRY, {0});
    for (const auto& c : kBadRegistrations) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(AG_RegisterEvent(c.client, c.event, nullptr), ZVAPI_BAD_MARKER);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(client_dlls[0][ZVAPI_EVENT_METHOD_ENTRY], &marker);
    EXPECT_EQ(EnterCallBack, clientDispatch<0>);
}

TEST(Registry, RegisterEventReturnsThePreviousMarker) {
    // Only its address is used, as a second marker distinct from `marker`.
    int other;
    AG_RegisterEvent(1, ZVAPI_EVENT_SNAPSHOT, nullptr);
    EXPECT_EQ(AG_RegisterEvent(1, ZVAPI_EVENT_SNAPSHOT, &marker), nullptr);
    EXPECT_EQ(AG_RegisterEvent(1, ZVAPI_EVENT_SNAPSHOT, &other), &marker);
    EXPECT_EQ(AG_RegisterEvent(1, ZVAPI_EVENT_SNAPSHOT, nullptr), &other);
}

// The callback follows the latest call, not the set of interested clients. After clients 0 and 1
// register it is client 1's, and when client 1 withdraws it is null although client 0 still
// listens. A null callback therefore does not mean that nobody listens; AG_HasListener answers
// that.
TEST(Registry, MethodCallbacksFollowTheLastChange) {
    AG_RegisterEvent(0, ZVAPI_EVENT_METHOD_ENTRY, &marker);
    AG_RegisterEvent(1, ZVAPI_EVENT_METHOD_ENTRY, &marker);
    EXPECT_EQ(EnterCallBack, clientDispatch<1>);
    AG_RegisterEvent(1, ZVAPI_EVENT_METHOD_ENTRY, nullptr);
    EXPECT_EQ(EnterCallBack, nullptr) << "cleared although client 0 still wants event 1";
    EXPECT_EQ(AG_HasListener(ZVAPI_EVENT_METHOD_ENTRY), 1);

    AG_RegisterEvent(2, ZVAPI_EVENT_METHOD_EXIT, &marker);
    AG_RegisterEvent(0, ZVAPI_EVENT_METHOD_EXIT, &marker);
    EXPECT_EQ(ExitCallBack, clientDispatch<0>);
    EXPECT_EQ(EnterCallBack, nullptr) << "event 2 leaves the entry callback alone";
    AG_RegisterEvent(2, ZVAPI_EVENT_METHOD_EXIT, nullptr);
    EXPECT_EQ(ExitCallBack, nullptr);
}

// An id out of range gives 0, the same answer as a valid event without listeners.
TEST(Registry, HasListenerSeesAnyClientAndRejectsBadIds) {
    withMarkers(ZVAPI_EVENT_GC_START, {});
    EXPECT_EQ(AG_HasListener(ZVAPI_EVENT_GC_START), 0);
    withMarkers(ZVAPI_EVENT_GC_START, {2});
    EXPECT_EQ(AG_HasListener(ZVAPI_EVENT_GC_START), 1);
    EXPECT_EQ(AG_HasListener(37), 0);
    EXPECT_EQ(AG_HasListener(-5), 0);
}

TEST(Dispatch, DeliversToInterestedClientsInOrderAndOrsResults) {
    // Client 2 gets its marker before client 0, yet client 0 is called first: delivery goes by
    // client number, not by order of registration.
    withMarkers(ZVAPI_EVENT_CLASS_LOAD, {2, 0});
    seen.clear();
    ZVAPI_Event e{};
    e.id = ZVAPI_EVENT_CLASS_LOAD;
    EXPECT_EQ(AG_DispatchEvent(&e), 0x1 | 0x4);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].client, 0);
    EXPECT_EQ(seen[1].client, 2);
    EXPECT_EQ(seen[0].record, AG_GetThreadLocalStorage()) << "the event carries the thread's record";
    // The event started with a null record; the dispatcher fills it in and leaves it in the
    // caller's event.
    EXPECT_EQ(e.threadLocal, AG_GetThreadLocalStorage());
}

TEST(Dispatch, NoInterestedClientGivesZeroAndLeavesCountsBalanced) {
    withMarkers(ZVAPI_EVENT_CLEAR_DATA, {});
    seen.clear();
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    ZVAPI_Event e{};
    e.id = ZVAPI_EVENT_CLEAR_DATA;
    EXPECT_EQ(AG_DispatchEvent(&e), 0);
    EXPECT_TRUE(seen.empty());
    // Both counts have to be back at 0 even though no client ran.
    EXPECT_EQ(self->active, 0);
    EXPECT_EQ(numactive, 0u);
}

// Object free, object move and the GC pair arrive during a collection and are delivered without the
// bracket; every other event is counted while its clients run.
TEST(Dispatch, OnlyTheCollectionEventsBypassTheBracket) {
    // The events go out with a zeroed payload, which works because clientDispatch never reads it.
    for (int32_t id = 0; id < ZVAPI_EVENT_COUNT; ++id) {
        withMarkers(id, {0});
        seen.clear();
        ZVAPI_Event e{};
        e.id = id;
        AG_DispatchEvent(&e);
        ASSERT_EQ(seen.size(), 1u) << id;
        bool collection = id == 8 || id == 9 || id == 11 || id == 12;
        EXPECT_EQ(seen[0].active, collection ? 0 : 1) << "event " << id;
        // Leaves the event without listeners; for the method events this empties the callbacks as
        // well.
        withMarkers(id, {});
    }
}

TEST(Dispatch, BadEventIdIsRejectedWithCountersUnchanged) {
    const int32_t bad[] = {37, 100, -1};
    ZVAPI_Thread_Local* self = AG_GetThreadLocalStorage();
    for (int32_t id : bad) {
        seen.clear();
        ZVAPI_Event e{};
        e.id = id;
        testing::internal::CaptureStderr();
        // The rejection value cannot be mistaken for a delivery, since these clients' bits OR to
        // 0x7 at most.
        EXPECT_EQ(AG_DispatchEvent(&e), -1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Bad event " + std::to_string(id) + " being sent"), std::string::npos) << err;
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(self->active, 0);
        EXPECT_EQ(numactive, 0u);
    }
}

TEST(Dispatch, ExplicitDispatchKeepsAThreadRecordTheCallerFilledIn) {
    withMarkers(ZVAPI_EVENT_SNAPSHOT, {1});
    ZVAPI_Thread_Local other{};
    int32_t words[3] = {};
    // One word for each of the three clients, as in a record the agent makes itself.
    other.clientWords = words;
    seen.clear();
    ZVAPI_Event e{};
    e.id = ZVAPI_EVENT_SNAPSHOT;
    e.threadLocal = &other;
    // With true as the second argument the record already in the event is used, so the client sees
    // `other`, and the count is raised and lowered there.
    EXPECT_EQ(dispatchEvent(&e, true), 0x2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].record, &other);
    EXPECT_EQ(other.active, 0);
}

TEST(ThreadLocal, RecordIsCreatedOncePerThreadWithZeroWordsForEveryClient) {
    ZVAPI_Thread_Local* mine = AG_GetThreadLocalStorage();
    EXPECT_EQ(AG_GetThreadLocalStorage(), mine);
    AG_SetClientThreadLocal(2, 77);
    EXPECT_EQ(AG_GetClientThreadLocal(2), 77);
    ZVAPI_Thread_Local* theirs = nullptr;
    // Starts at a value other than 0, so the 0 checked below must have come from the thread.
    int32_t theirWord = -1;
    std::thread t([&] {
        theirs = AG_GetThreadLocalStorage();
        theirWord = AG_GetClientThreadLocal(2);
    });
    t.join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirWord, 0) << "words are per thread and zero at creation";
    // Read after the thread has ended, so a thread's record must outlive its thread.
    EXPECT_EQ(theirs->active, 0);
    EXPECT_EQ(theirs->announced, 0);
}

// Writes for clients 3 and -1 are dropped, so reading them gives 0 and not 9, and client 0's word
// still holds 5.
TEST(ThreadLocal, ClientNumbersOutsideTheWordsAreIgnored) {
    AG_SetClientThreadLocal(0, 5);
    AG_SetClientThreadLocal(3, 9);
    AG_SetClientThreadLocal(-1, 9);
    EXPECT_EQ(AG_GetClientThreadLocal(3), 0);
    EXPECT_EQ(AG_GetClientThreadLocal(-1), 0);
    EXPECT_EQ(AG_GetClientThreadLocal(0), 5);
}
