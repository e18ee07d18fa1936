// The class-load hook through a synthetic JVMPI VM: which classes reach the clients and when, the
// early system-class test with unreadable classes, rewritten bytes, and cached records handed on to
// the class-load event. Each case loads the agent in a child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "synthetic_vm.h"
#include "zv_test/child_process.h"

using zv_test::ChildResult;
using zv_test::expectClean;
using zv_test::runInChild;

namespace {

// One instance per process: since each case forks before touching it, flags and classes set up in
// one child do not show in the next.
SyntheticVm& vm() {
    return SyntheticVm::instance();
}

// Handed to the agent as malloc_f, so a client's rewritten class can come from memory of the VM's
// choosing. These tests free none of it; the child's exit does.
void* allocateBytes(unsigned int size) {
    return malloc(size);
}

// Sends the hook for bytes; returns what the VM is told to load.
std::pair<const unsigned char*, jint> hook(std::vector<uint8_t>& bytes) {
    // Zeroed first, so the new_class_data pair read back after send() is what was written during
    // dispatch and not a value preset here.
    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_CLASS_LOAD_HOOK;
    event.env_id = &vm().env;
    event.u.class_load_hook.class_data = bytes.data();
    event.u.class_load_hook.class_data_len = static_cast<jint>(bytes.size());
    event.u.class_load_hook.malloc_f = allocateBytes;
    vm().send(event);
    return {event.u.class_load_hook.new_class_data, event.u.class_load_hook.new_class_data_len};
}

// Compares the pointer as well as the length, so a copy with equal contents would not count as
// unchanged.
bool unchanged(std::vector<uint8_t>& bytes) {
    auto result = hook(bytes);
    return result.first == bytes.data() && result.second == static_cast<jint>(bytes.size());
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice
    // in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Bytes the class-file library cannot take as a class.
std::vector<std::vector<uint8_t>> unreadableClasses() {
    // Fourteen bytes cover the magic, the versions and the pool count, 10 bytes in all, and leave
    // just 4 bytes of constant pool.
    auto truncated = minimalClass("app/Broken");
    truncated.resize(14);
    auto wrongTag = minimalClass("app/WrongTag");
    // A class with no interfaces, fields, methods or attributes ends in six 2-byte items, starting
    // with this-class. That index is at size - 12 and size - 11, and its low byte is the second
    // one.
    wrongTag[wrongTag.size() - 11] = 4;  // this-class index -> #4, a Utf8 entry instead of a class entry
    auto outOfPool = minimalClass("app/OutOfPool");
    outOfPool[outOfPool.size() - 11] = 9;  // past the pool's end
    return {truncated, wrongTag, outOfPool, {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3}, {}};
}

// System names and unreadable classes are held back from the client until a readable class with a
// program name arrives after initialisation. From then on names no longer matter, so even a
// java/lang class is offered.
TEST(ClassLoadHook, OnHotSpotEarlySystemClassesAndUnreadableClassesPassUnchanged) {
    ChildResult r = runInChild([] {
        RecordingClient client("hook", {27});
        InstrumentationState |= ZVAPI_INSTR_TIMING;
        CHILD_CHECK(vm().load() == 0);

        // Sent before initDone(), while both its name and the missing initialisation keep it from
        // the client.
        auto system = minimalClass("java/lang/Early");
        CHILD_CHECK(unchanged(system));
        vm().initDone();
        for (auto& bytes : unreadableClasses()) CHILD_CHECK(unchanged(bytes));
        auto stillEarly = minimalClass("sun/misc/AfterInit");
        CHILD_CHECK(unchanged(stillEarly));
        // The string literal is never null, so it does not affect the condition; it only makes the
        // text part of what CHILD_CHECK prints. A count of 0 covers all seven hooks sent so far.
        CHILD_CHECK(client.count(27) == 0 && "unreadable classes do not end the early phase");

        auto program = minimalClass("app/First");
        CHILD_CHECK(unchanged(program));
        auto later = minimalClass("java/lang/Later");
        CHILD_CHECK(unchanged(later));
        auto seen = client.events(27);
        CHILD_CHECK(seen.size() == 2 && "from the first program class on, every class is offered");
        // The client must be shown the VM's own buffers, in the order sent. Comparing addresses
        // also proves that neither of the two events belongs to an earlier class.
        CHILD_CHECK(seen[0].pointer == program.data() && seen[1].pointer == later.data());
        CHILD_CHECK(seen[0].word == 1 && "flag value 1 on JDK 1.2");
        return 0;
    });
    expectClean(r);
    // Nine hooks are sent in the child, yet the warning must appear exactly once, so it may not be
    // tied to each class.
    EXPECT_EQ(occurrences(r.err, "Warning: Unsupported VM: guessing at how to instrument\n"), 1u) << r.err;
}

// Two conditions are kept apart here: the VM must be initialised, and a program class must have
// been seen. The first class meets the second condition but is still withheld for lack of the
// first.
TEST(ClassLoadHook, OnHotSpotProgramClassesWaitForInitialisation) {
    ChildResult r = runInChild([] {
        RecordingClient client("hook", {27});
        InstrumentationState |= ZVAPI_INSTR_TIMING;
        CHILD_CHECK(vm().load() == 0);
        auto program = minimalClass("app/TooEarly");
        CHILD_CHECK(unchanged(program));
        CHILD_CHECK(client.count(27) == 0);
        vm().initDone();
        // A system name is used on purpose: it is offered only because app/TooEarly already ended
        // the early phase, although that class itself never reached the client.
        auto system = minimalClass("java/lang/Now");
        CHILD_CHECK(unchanged(system));
        CHILD_CHECK(client.count(27) == 1 && "the early phase ended with the first program class");
        return 0;
    });
    expectClean(r);
}

TEST(ClassLoadHook, RewrittenBytesFromTheAllocatorReachTheVm) {
    ChildResult r = runInChild([] {
        RecordingClient client("hook", {27});
        InstrumentationState |= ZVAPI_INSTR_COVERAGE | ZVAPI_INSTR_OBJECT_ENTRY;
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        // Captured by reference, so the check after hook() can compare the address the VM receives
        // with the one the client allocated.
        uint8_t* written = nullptr;
        client.onHook = [&](ZVAPI_ClassLoadHook* h) {
            // The new pair starts out equal to the original, so a client that writes nothing
            // leaves the class unchanged.
            CHILD_CHECK(h->newBytes == h->classBytes && h->newLength == h->classLength);
            CHILD_CHECK(h->cachedClass == nullptr);
            // Four bytes longer than the input, so the length check below can tell the new length
            // from the old. Only the original length is copied; the test looks at address and
            // length, not at the tail.
            written = static_cast<uint8_t*>(h->allocate(static_cast<uint32_t>(h->classLength + 4)));
            memcpy(written, h->classBytes, static_cast<size_t>(h->classLength));
            h->newBytes = written;
            h->newLength = h->classLength + 4;
        };
        auto bytes = minimalClass("app/Rewritten");
        auto result = hook(bytes);
        CHILD_CHECK(result.first == written && result.second == static_cast<jint>(bytes.size() + 4));
        CHILD_CHECK(client.events(27).at(0).word == 3 && "flag value 3 while entries carry the receiver");

        // Only the pointer is cleared and newLength stays as it was, so the null alone must bring
        // back both the original address and the original length.
        client.onHook = [](ZVAPI_ClassLoadHook* h) { h->newBytes = nullptr; };  // a failed rewrite
        auto other = minimalClass("app/Failed");
        CHILD_CHECK(unchanged(other) && "a client that lost its bytes leaves the class as it came");
        return 0;
    });
    expectClean(r);
}

// The native entry that reports a method entry by number; enteredWith() calls it directly in place
// of instrumented Java code.
extern "C" JNIEXPORT void JNICALL Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(JNIEnv*, jclass,
                                                                                              jint);

// Sends the hook of a class defined by the given loader.
void hookFrom(std::vector<uint8_t>& bytes, uintptr_t loader) {
    // Built like the event in hook(), but with a loader id. The new bytes are not returned,
    // because the numbering case looks only at the numbers reserved during the call.
    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_CLASS_LOAD_HOOK;
    event.env_id = &vm().env;
    event.u.class_load_hook.class_data = bytes.data();
    event.u.class_load_hook.class_data_len = static_cast<jint>(bytes.size());
    event.u.class_load_hook.malloc_f = allocateBytes;
    event.u.class_load_hook.loader_id = reinterpret_cast<jobjectID>(loader);
    vm().send(event);
}

// Returns the method record carried by the one entry event that the number causes. The recorded
// events are cleared first, so earlier calls cannot be counted; anything the caller still needs
// from them must be read before.
const void* enteredWith(jint number, RecordingClient& client) {
    client.clear();
    Java_com_vdx_zorvak_agentinfo_AgentInfo_methodEntryNumbered(&vm().env, nullptr, number);
    auto entries = client.events(ZVAPI_EVENT_METHOD_ENTRY);
    // Null is a valid answer, meaning an event arrived without a method. No event, or more than
    // one, therefore gives address 1, which matches neither null nor a real record.
    return entries.size() == 1 ? entries[0].pointer : reinterpret_cast<const void*>(uintptr_t{1});
}

// Numbers asked for in the hook bind to the class's methods when the class loads, per loader.
TEST(ClassLoadHook, NumbersReservedInTheHookNameTheMethodsOfThatLoadersClass) {
    ChildResult r = runInChild([] {
        RecordingClient client("numbers", {0, 1, 27});
        InstrumentationState |= ZVAPI_INSTR_TIMING;
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        jint run = -1, gone = -1;
        // Runs once for each hookFrom() call and overwrites both variables, so the first loader's
        // numbers must be copied out before the second hook is sent.
        client.onHook = [&](ZVAPI_ClassLoadHook*) {
            run = AG_ReserveMethodNumber("app/Numbered", "run", "()V");
            gone = AG_ReserveMethodNumber("app/Numbered", "gone", "()V");
        };
        auto bytes = minimalClass("app/Numbered");
        hookFrom(bytes, 0xA0);
        const jint runA = run, goneA = gone;
        hookFrom(bytes, 0xB0);  // the same class from a second loader
        const jint runB = run;
        // The name, method and descriptor are the same both times, so only the loader can make
        // runA and runB differ.
        CHILD_CHECK(runA > 0 && goneA > 0 && runB > 0 && runA != runB && runA != goneA);
        CHILD_CHECK(enteredWith(runA, client) == nullptr && "nothing is bound before the class loads");

        // Loader 0xB0 was hooked second but its class loads first. Binding by order of reservation
        // would give runA method 0x51; binding by loader gives runB 0x51 and runA 0x61.
        vm().sendClassLoad({"app/Numbered",
                            0x500,
                            {{"run", "()V", 1, 1, reinterpret_cast<jmethodID>(uintptr_t{0x51})}},
                            "Numbered.java",
                            0,
                            {},
                            {},
                            0xB0});
        vm().sendClassLoad({"app/Numbered",
                            0x600,
                            {{"run", "()V", 1, 1, reinterpret_cast<jmethodID>(uintptr_t{0x61})}},
                            "Numbered.java",
                            0,
                            {},
                            {},
                            0xA0});
        CHILD_CHECK(enteredWith(runA, client) == clientPart(AG_GetHashedMethod(0x61)));
        CHILD_CHECK(enteredWith(runB, client) == clientPart(AG_GetHashedMethod(0x51)) &&
                    "each loader's class has records of its own");
        // The number stays valid after the load: entering it still gives one event, with a null
        // method, and not the marker address 1.
        CHILD_CHECK(enteredWith(goneA, client) == nullptr && "a method the class does not have");
        return 0;
    });
    expectClean(r);
}

TEST(ClassLoadHook, WithoutOfferBitsOrOnOtherVmsTheRulesDiffer) {
    // Default JDK 1.2 flag word: the hook is enabled but no offer bit (0x158) is set.
    ChildResult quiet = runInChild([] {
        RecordingClient client("hook", {27});
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        auto bytes = minimalClass("app/Quiet");
        CHILD_CHECK(unchanged(bytes) && client.count(27) == 0);
        return 0;
    });
    expectClean(quiet);

    // A JVMPI 1.0 VM that is no HotSpot: nothing is deferred and no class is parsed first.
    ChildResult classic = runInChild([] {
        RecordingClient client("hook", {27});
        InstrumentationState |= ZVAPI_INSTR_TIMING;
        vm().grant11 = false;
        vm().placeIdentityWords(0x7f0000100000, 4096);
        CHILD_CHECK(vm().load() == 0);
        // Three bytes that form no class. The HotSpot rules would hold them back twice over, as
        // unreadable and as sent before initDone(), so being offered shows that neither rule
        // applies here.
        std::vector<uint8_t> opaque = {1, 2, 3};
        CHILD_CHECK(unchanged(opaque));
        CHILD_CHECK(client.count(27) == 1 && "offered before initialisation, unread");
        return 0;
    });
    expectClean(classic);
    EXPECT_EQ(classic.err.find("guessing"), std::string::npos) << classic.err;
}

// A cached record as a client builds it: heap memory for the record and its texts.
ZVAPI_CachedClass* cachedRecord(const char* name, std::vector<std::pair<const char*, const char*>> methods,
                                std::vector<uint16_t> fieldFlags) {
    // The method entries lie directly behind the record in the same block, so the size grows with
    // their number. calloc leaves every field not set below at zero or null.
    size_t size = sizeof(ZVAPI_CachedClass) + methods.size() * sizeof(ZVAPI_CachedMethod);
    auto* record = static_cast<ZVAPI_CachedClass*>(calloc(1, size));
    record->name = strdup(name);
    record->access = 0x0411;
    record->fieldFlagCount = static_cast<int32_t>(fieldFlags.size());
    // The extra byte keeps the request above zero when there are no flags, as malloc(0) may return
    // null.
    record->fieldFlags = static_cast<uint16_t*>(malloc(fieldFlags.size() * sizeof(uint16_t) + 1));
    for (size_t i = 0; i < fieldFlags.size(); ++i) record->fieldFlags[i] = fieldFlags[i];
    record->methodCount = static_cast<int32_t>(methods.size());
    for (size_t i = 0; i < methods.size(); ++i) {
        record->methods[i].name = strdup(methods[i].first);
        record->methods[i].descriptor = strdup(methods[i].second);
        record->methods[i].access = static_cast<uint16_t>(0x0100 + i);
        // The third entry alone has no lines, though it still gets a line map and an access value;
        // the case below relies on this to see both dropped.
        record->methods[i].lineCount = i == 2 ? 0 : 5;
        record->methods[i].firstLine = static_cast<int32_t>(100 * (i + 1));
        record->methods[i].lineMap = reinterpret_cast<uint8_t*>(calloc(5, 1));
    }
    return record;
}

void classLoad(const char* name, uintptr_t id, std::vector<JVMPI_Method>& methods,
               std::vector<JVMPI_Field> statics = {}, std::vector<JVMPI_Field> instances = {}) {
    vm().sendClassLoad({name, id, methods, "Cached.java", 0, std::move(statics), std::move(instances)});
}

// The record is matched to the VM's methods by name and descriptor, its field flags are shared out
// between statics and instances, and a second load of the same name finds nothing left.
TEST(ClassLoadHook, ACachedRecordIsTakenOnceByTheClassLoadOfItsName) {
    ChildResult r = runInChild([] {
        RecordingClient client("cache", {0, 27});
        InstrumentationState |= ZVAPI_INSTR_TIMING | ZVAPI_INSTR_OBJECT_ENTRY;
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        client.onHook = [](ZVAPI_ClassLoadHook* h) {
            // Methods cached in another order than the VM reports them; "gone" has no line data.
            h->cachedClass = cachedRecord("app/Cached", {{"b", "()V"}, {"a", "(I)V"}, {"gone", "()V"}},
                                          {0x0008, 0x0002, 0x0018, 0x0001});
        };
        auto bytes = minimalClass("app/Cached");
        hook(bytes);
        client.onHook = nullptr;

        // The four methods cover a cached entry at another index (a and b), a cached entry without
        // lines (gone), and no cached entry at all (plain, whose -1 lines mean none).
        std::vector<JVMPI_Method> methods = {
            {"a", "(I)V", 10, 12, reinterpret_cast<jmethodID>(uintptr_t{0xA1})},
            {"b", "()V", 20, 20, reinterpret_cast<jmethodID>(uintptr_t{0xB1})},
            {"gone", "()V", 30, 31, reinterpret_cast<jmethodID>(uintptr_t{0xC1})},
            {"plain", "()V", -1, -1, reinterpret_cast<jmethodID>(uintptr_t{0xD1})}};
        std::vector<JVMPI_Field> statics = {{"S1", "I"}, {"S2", "[J"}};
        std::vector<JVMPI_Field> instances = {{"i1", "Ljava/lang/String;"}, {"i2", "Z"}, {"i3", "D"}};
        classLoad("app/Cached", 0xCC, methods, statics, instances);
        auto* k = static_cast<const ZVAPI_Class*>(client.events(0).at(0).pointer);
        CHILD_CHECK(k->access == 0x0411 && k->methodCount == 4);
        const ZVAPI_Method* a = k->methods[0];
        const ZVAPI_Method* b = k->methods[1];
        const ZVAPI_Method* gone = k->methods[2];
        const ZVAPI_Method* plain = k->methods[3];
        // Method a is first for the VM but has index 1 in the cache, hence 0x0101 and 100 * 2 =
        // 200. The cached lines replace the VM's 10 to 12.
        CHILD_CHECK(a->access == 0x0101 && a->firstLine == 200 && a->lineCount == 5 && a->lineMap != nullptr);
        CHILD_CHECK(b->access == 0x0100 && b->firstLine == 100 && b->lineCount == 5);
        CHILD_CHECK(gone->access == 0 && gone->lineMap == nullptr && "an entry without lines clears both");
        CHILD_CHECK(gone->firstLine == 30 && gone->lineCount == 2 && "the VM's own lines stay");
        CHILD_CHECK(plain->access == 0 && plain->lineCount == 0 && plain->firstLine == 0);

        CHILD_CHECK(k->staticCount == 2 && k->instanceCount == 3);
        // The cached flags form one list in class order, split by the static bit 0x0008. Of
        // 0x0008, 0x0002, 0x0018 and 0x0001, the first and third go to the statics and the other
        // two to the instances; the third instance field finds none left and gets 0.
        CHILD_CHECK(k->statics[0].access == 0x0008 && k->statics[1].access == 0x0018);
        CHILD_CHECK(k->instances[0].access == 0x0002 && k->instances[1].access == 0x0001 &&
                    k->instances[2].access == 0);
        CHILD_CHECK(k->statics[0].type == 10 && k->statics[1].type == 2 && k->instances[1].type == 4);
        CHILD_CHECK(k->instances[0].vmHandle == UINTPTR_MAX &&
                    std::string(k->instances[0].descriptor) == "Ljava/lang/String;");

        // Same class name with new ids and no hook before it. Access falls back to 0 and the lines
        // are the VM's own, 10 to 12, which makes 3.
        std::vector<JVMPI_Method> again = {
            {"a", "(I)V", 10, 12, reinterpret_cast<jmethodID>(uintptr_t{0xA2})}};
        classLoad("app/Cached", 0xCD, again);
        auto* second = static_cast<const ZVAPI_Class*>(client.events(0).at(1).pointer);
        CHILD_CHECK(second->access == 0 && second->methods[0]->access == 0 &&
                    "the record was taken by the first");
        CHILD_CHECK(second->methods[0]->firstLine == 10 && second->methods[0]->lineCount == 3);
        return 0;
    });
    expectClean(r);
}

// The classic VM's record of a loading class, as that VM lays it out.
struct ClassicLoadRecord {
    // ClassLoadHook reads and writes this struct through a plain pointer, so the order and width
    // of the members must stay as they are.
    const uint8_t* bytes;
    int32_t length;
    uint8_t* newBytes;
    int32_t newLength;
    void* (*allocate)(uint32_t size);
};

}  // namespace

// With C linkage the parameter type is not part of the symbol, so the struct defined in this test
// can stand in the declaration.
extern "C" void ClassLoadHook(ClassicLoadRecord* record);

namespace {

TEST(ClassLoadHook, TheClassicVmsHookOffersItsRecordWithFlagZero) {
    ChildResult r = runInChild([] {
        RecordingClient client("hook11", {27});
        // Static, so the lambda can use it without a capture and the address is still valid when
        // the record is checked after the call.
        static uint8_t replacement[3] = {7, 8, 9};
        client.onHook = [](ZVAPI_ClassLoadHook* h) {
            CHILD_CHECK(h->flags == 0 && h->cachedClass == nullptr && h->classLength == 4);
            h->newBytes = replacement;
            h->newLength = 3;
        };
        uint8_t bytes[4] = {1, 2, 3, 4};
        // The new pair is preset to the input, which is what an untouched record must still hold.
        // The allocator is null, so the client here must not call it.
        ClassicLoadRecord record{bytes, 4, bytes, 4, nullptr};
        ClassLoadHook(&record);  // the initial flag word 7 includes offer bits of 0x1C3
        CHILD_CHECK(client.count(27) == 1);
        CHILD_CHECK(record.newBytes == replacement && record.newLength == 3);

        // Leaves no offer bit set. The client is still registered with its callback, so an
        // unchanged count and record show that the flags alone stop the offer.
        AG_SetInstrumentation(ZVAPI_INSTR_WRAP_NATIVES, ~0u);
        ClassicLoadRecord quiet{bytes, 4, bytes, 4, nullptr};
        ClassLoadHook(&quiet);
        CHILD_CHECK(client.count(27) == 1 && quiet.newBytes == bytes && quiet.newLength == 4);
        return 0;
    });
    expectClean(r);
}

}  // namespace
