// Class-load events of the profiler interface through a synthetic JVMPI VM: the class and method
// records, repeated class names, and the holder's lineExecute method that method events skip.
#include <gtest/gtest.h>

#include <utility>

#include "synthetic_vm.h"
#include "zv_test/child_process.h"

using zv_test::ChildResult;
using zv_test::expectClean;
using zv_test::runInChild;

namespace {

SyntheticVm& vm() {
    return SyntheticVm::instance();
}

// Narrows the plain number used in the tests to the pointer type of a method ID; the value is only
// a key and points to no real method.
jmethodID id(uintptr_t value) {
    return reinterpret_cast<jmethodID>(value);
}

// Each method entry gives name, descriptor, first line, last line and ID, in that order. The
// source name is the same for every class, so a test can compare it with a fixed string.
void classLoad(const char* name, uintptr_t classId, std::vector<JVMPI_Method> methods, jint interfaces = 0) {
    vm().sendClassLoad({name, classId, std::move(methods), "Source.java", interfaces});
}

TEST(JvmpiClassLoad, BuildsClassAndMethodRecords) {
    // The body runs in a child process, so the single VM instance and the numbering of classes and
    // names do not carry over between tests.
    ChildResult r = runInChild([] {
        RecordingClient client("classes", {0});
        CHILD_CHECK(vm().load() == 0);
        classLoad("app/Shape", 0x100,
                  {{"<init>", "()V", 3, 3, id(0x11)},
                   {"area", "(I)D", 5, 9, id(0x12)},
                   {"nat", "()V", -1, -1, id(0x13)}},
                  2);
        auto seen = client.events(0);
        CHILD_CHECK(seen.size() == 1 && seen[0].name == "app/Shape" && seen[0].active == 1);
        // A string literal after && is always true, so it changes no result and only puts the
        // reason into the condition.
        CHILD_CHECK(!seen[0].zorvakLockHeld && "the event goes out after the tables are updated");
        auto* k = static_cast<const ZVAPI_Class*>(seen[0].pointer);
        // The first half compares the text, the second the address: the record must hold the very
        // string that hashString returns.
        CHILD_CHECK(std::string(k->sourceName) == "Source.java" &&
                    k->sourceName == hashString("Source.java"));
        CHILD_CHECK(k->interfaceCount == 2 && k->methodCount == 3 && k->state == 0 && k->access == 0);
        CHILD_CHECK(k->staticCount == 0 && k->statics == nullptr && "no field lists without 0x210");
        CHILD_CHECK(clientPart(AG_GetHashedClass(0x100)) == k);
        const ZVAPI_Method* area = k->methods[1];
        CHILD_CHECK(std::string(area->name) == "area" && std::string(area->descriptor) == "(I)D");
        CHILD_CHECK(area->owner == k && area->firstLine == 5 && area->lineCount == 5 &&
                    area->filterFlags == 0);
        // Lines of -1 mean no line data and need a case of their own, since the usual sum would
        // give -1 - (-1) + 1 = 1 instead of 0.
        CHILD_CHECK(k->methods[2]->lineCount == 0 && k->methods[2]->firstLine == 0);
        CHILD_CHECK(clientPart(AG_GetHashedMethod(0x12)) == area);
        CHILD_CHECK(k->methods[1]->methodNumber == k->methods[0]->methodNumber + 1);
        classLoad("app/Other", 0x101, {});
        auto* other = static_cast<const ZVAPI_Class*>(client.events(0).at(1).pointer);
        CHILD_CHECK(other->classNumber == k->classNumber + 1 && other->methodCount == 0);
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiClassLoad, RepeatedNamesAreNumbered) {
    ChildResult r = runInChild([] {
        RecordingClient client("classes", {0});
        CHILD_CHECK(vm().load() == 0);
        classLoad("app/Twin", 0x200, {});
        classLoad("app/Twin", 0x201, {});
        classLoad("app/Twin", 0x202, {});
        // The array form of the name is turned into "app/Twin[ ]" and counts as a new name, so it
        // gets no number despite the three classes before it.
        classLoad("[Lapp/Twin;", 0x203, {});
        auto seen = client.events(0);
        CHILD_CHECK(seen.size() == 4);
        CHILD_CHECK(seen[0].name == "app/Twin");
        CHILD_CHECK(seen[1].name == "app/Twin (2)");
        CHILD_CHECK(seen[2].name == "app/Twin (3)" && "a third class gets a name of its own");
        CHILD_CHECK(seen[3].name == "app/Twin[ ]");
        return 0;
    });
    expectClean(r);
}

TEST(JvmpiClassLoad, MethodEventsSkipTheHoldersLineExecute) {
    ChildResult r = runInChild([] {
        RecordingClient client("lines", {1, 2});
        CHILD_CHECK(vm().load() == 0);
        vm().initDone();
        // Both methods belong to one class, so the checks below show that the skip goes by method
        // and not by the whole class.
        classLoad("com/vdx/zorvak/agentinfo/AgentInfo", 0x300,
                  {{"methodEntry", "()V", -1, -1, id(0x31)}, {"lineExecute", "(I)V", -1, -1, id(0x32)}});
        vm().method(JVMPI_EVENT_METHOD_ENTRY, 0x32);
        vm().method(JVMPI_EVENT_METHOD_EXIT, 0x32);
        // The class load above leaves no trace here either, because the client asked only for
        // kinds 1 and 2.
        CHILD_CHECK(client.events().empty());
        vm().method(JVMPI_EVENT_METHOD_ENTRY, 0x31);
        vm().method(JVMPI_EVENT_METHOD_EXIT, 0x31);
        CHILD_CHECK(client.count(1) == 1 && client.count(2) == 1);
        return 0;
    });
    expectClean(r);
}

}  // namespace
