// Reading heap snapshots into the heap model: descriptions from the classes, dominators from the
// viewer library, a shortest path from a root for every object, retained sizes, either byte order;
// and broken tables refused each with its own line.
#include "heap_snapshot.h"

#include <gtest/gtest.h>

#include <functional>

#include "heap_sections.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

using zvreport_test::HeapSections;
using zvreport_test::RecordStream;
using zvreport_test::Section;

// The numbers 20 to 26 are the class indexes that heap() gives its objects. Names are in the JVM's
// internal form, and the loader is expected to turn them into source form, so
// "[Ljava/lang/String;" with length 2 reads "java.lang.String[2]".
RecordStream classes() {
    RecordStream s;
    s.classRecord(20, "com/example/Registry", "")
        .classRecord(21, "java/util/HashMap", "")
        .classRecord(22, "com/example/Node", "")
        .classRecord(23, "java/lang/String", "")
        .classRecord(24, "[B", "")
        .classRecord(25, "Orphan", "")
        .classRecord(26, "[Ljava/lang/String;", "")
        .end(UT_TAG_SYMBOL_TABLE_END);
    return s;
}

// 1 a class whose statics hold the map 3; 2 a JNI global holding the node 4; both reach the string 5,
// which holds the bytes 8; 4 also holds the array 7; nothing reaches 6.
HeapSections heap() {
    // Objects are numbered from 1 in the order of these calls, and references use those numbers,
    // even ahead of the object they name. Inserting one in the middle shifts the rest, along with
    // the expected lines and error texts below.
    HeapSections h;
    h.object(zvheap::kClassObject, 20, 16, {3});
    h.root(7, 4);
    h.object(zvheap::kInstance, 21, 48, {5});
    h.object(zvheap::kInstance, 22, 24, {5, 7});
    h.object(zvheap::kInstance, 23, 24, {8});
    h.object(zvheap::kInstance, 25, 64, {});
    // The second reference is null: it takes a place in the reference sequence but makes no
    // referrer.
    h.object(zvheap::kObjectArray, 26, 24, {5, 0}, 2);
    h.object(zvheap::kPrimitiveArray, 24, 1000, {}, 976);
    return h;
}

class HeapSnapshot : public ::testing::Test {
  protected:
    // Writes the sections to a new file and loads it into model_. A failed write is reported as a
    // test failure of its own, so that a false result is not mistaken for a refusal by the loader.
    bool load(const HeapSections& h, std::string* error, bool foreign = false, bool withClasses = true) {
        std::vector<Section> sections = h.build(foreign);
        if (withClasses)
            sections.insert(sections.begin(), {UT_SECTION_SYMBOL_TABLE, "SymbolTable", classes().bytes()});
        path_ = dir_ / ("heap" + std::to_string(++files_) + ".zvh");
        if (!zvreport_test::writeSnapshot(path_, sections, error)) {
            ADD_FAILURE() << *error;
            return false;
        }
        return zvreport::loadHeapSnapshot(path_, &model_, error);
    }

    // One line of text per object, so a mismatch prints all its fields at once. It starts at 1
    // because index 0 is the virtual root.
    std::vector<std::string> objects() const {
        std::vector<std::string> out;
        for (size_t i = 1; i < model_.objects.size(); ++i) {
            const zvreport::HeapObject& o = model_.objects[i];
            out.push_back(std::to_string(i) + " " + o.description + " size=" + std::to_string(o.shallowSize) +
                          " retained=" + std::to_string(o.retainedSize) +
                          " idom=" + std::to_string(o.dominator) + " path=" + std::to_string(o.towardRoot) +
                          (o.rootKind.empty() ? "" : " root=" + o.rootKind));
        }
        return out;
    }

    zv_test::TempDirectory dir_{"zvh"};
    std::string path_;
    int files_ = 0;
    zvreport::HeapModel model_;
};

// Object 5 is reached through both roots, so its dominator is 0 and its 1024 bytes count toward
// neither root. Objects 3 and 4 are equally near a root, and the expected path takes 3. Object 1
// retains 16 + 48 = 64.
const std::vector<std::string> kExpected = {
    "1 class com.example.Registry size=16 retained=64 idom=0 path=0 root=class statics",
    "2 JNI global root size=0 retained=48 idom=0 path=0 root=JNI global",
    "3 java.util.HashMap size=48 retained=48 idom=1 path=1",
    "4 com.example.Node size=24 retained=48 idom=2 path=2",
    "5 java.lang.String size=24 retained=1024 idom=0 path=3",
    "6 Orphan size=64 retained=64 idom=0 path=0",
    "7 java.lang.String[2] size=24 retained=24 idom=4 path=4",
    "8 byte[976] size=1000 retained=1000 idom=5 path=5",
};

TEST_F(HeapSnapshot, ObjectsWithDominatorsPathsAndRetainedSizesInEitherByteOrder) {
    for (bool foreign : {false, true}) {
        std::string error;
        ASSERT_TRUE(load(heap(), &error, foreign)) << error;
        EXPECT_EQ(objects(), kExpected) << (foreign ? "foreign" : "native");
        // The sum of all own sizes, the unreachable object included; the last 0 is the JNI root
        // entry, which has no size.
        EXPECT_EQ(model_.objects[0].retainedSize, 16u + 48 + 24 + 24 + 64 + 24 + 1000 + 0);
        EXPECT_EQ(model_.title, "heap" + std::to_string(files_) + ".zvh");
    }
}

TEST_F(HeapSnapshot, WithoutClassRecordsClassesShowByNumber) {
    std::string error;
    ASSERT_TRUE(load(heap(), &error, false, false)) << error;
    // Without names the class index stands in, and an array still gets its length.
    EXPECT_EQ(model_.objects[3].description, "class 21");
    EXPECT_EQ(model_.objects[8].description, "class 24[976]");
}

struct Breakage {
    const char* what;
    std::function<void(HeapSections&)> change;
    const char* error;
};

TEST_F(HeapSnapshot, BrokenTablesAreRefusedEachWithItsOwnLine) {
    namespace heap_words = zvnative::heap;
    // The fixture has 8 objects, so one added by a case is number 9. In the third case the objects
    // really hold 7 references, and object 3 claims 1000 in place of its 1: 7 - 1 + 1000 = 1006.
    // The sequence holds 8 words because build() starts it with an unused zero.
    const Breakage kCases[] = {
        {"reference past the table", [](HeapSections& h) { h.object(zvheap::kInstance, 23, 8, {99}); },
         "object table: reference 0 of object 9 lies outside the tables"},
        {"root holding nothing there", [](HeapSections& h) { h.root(8, 77); },
         "object table: reference 0 of object 9 lies outside the tables"},
        {"more references than the sequence",
         [](HeapSections& h) { h.setWord(3, heap_words::kReferenceCountWord, 1000); },
         "object table: the objects claim 1006 references; the reference sequence holds 8"},
        {"referrers past their sequence",
         [](HeapSections& h) { h.setWord(5, heap_words::kReferrerStartWord, 100); },
         "object table: referrer 0 of object 5 lies outside the tables"},
    };
    for (const Breakage& c : kCases) {
        // A new heap for each case keeps one breakage from carrying over into the next.
        HeapSections h = heap();
        c.change(h);
        std::string error;
        EXPECT_FALSE(load(h, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(HeapSnapshot, MissingOrEmptyTablesAreRefused) {
    std::vector<Section> sections = heap().build();
    std::string error, path = dir_ / "partial.zvh";
    // build() returns objects, references and referrers in that order, so only the referrers are
    // left out. The absent class records are not the cause, since a snapshot loads without them.
    ASSERT_TRUE(zvreport_test::writeSnapshot(path, {sections[0], sections[1]}, &error)) << error;
    EXPECT_FALSE(zvreport::loadHeapSnapshot(path, &model_, &error));
    EXPECT_EQ(error, "no referrer sequence section (type 9)");

    // The table is made of four-byte words, and 30 is not a multiple of four, so it cannot hold
    // whole records. The other two sections stay in place so that only the size is at fault.
    sections[0].data.resize(30);
    path = dir_ / "short.zvh";
    ASSERT_TRUE(zvreport_test::writeSnapshot(path, sections, &error)) << error;
    EXPECT_FALSE(zvreport::loadHeapSnapshot(path, &model_, &error));
    EXPECT_EQ(error, "object table: 30 bytes hold no usable number of objects");
}

}  // namespace
