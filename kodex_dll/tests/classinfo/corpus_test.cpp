// The hand-made corpus: classes compiled by the build, and copies of them broken one way each.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "class_file_builder.h"
#include "error_registry.h"

namespace {

std::string corpusPath(const std::string& name) {
    return std::string(KODEX_CORPUS_DIR) + "/" + name + ".class";
}

void clearRegistry() {
    while (HasError()) JB_ClearLastError();
}

// The condition text of the failure that parsing the bytes leaves in the registry ("" when none).
std::string failedCondition(std::vector<char> bytes) {
    // Failures left by earlier models are dropped first, so the text returned can only come from
    // this parse.
    clearRegistry();
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    model.parse();
    // A failure without a message counts as none. The text is copied into the string before the
    // registry is cleared, so the result does not depend on the registry's entry.
    std::string text = HasError() && JB_GetLastError().msg != nullptr ? JB_GetLastError().msg : "";
    clearRegistry();
    return text;
}

// Takes the bytes by value so that the model gets a writable buffer of its own. Whatever a
// rejection recorded is cleared before returning, so one check cannot colour the next.
int validity(std::vector<char> bytes) {
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    const int valid = model.isValid();
    clearRegistry();
    return valid;
}

std::vector<char> asChars(const Bytes& b) {
    return std::vector<char>(b.begin(), b.end());
}

TEST(Corpus, CompiledClassesAreValidAndWriteBackUnchangedOrWithTheAttributeMove) {
    for (const char* name : {"Shapes", "Shapes$Corner", "Walker", "Colour", "Abstract"}) {
        SCOPED_TRACE(name);
        std::vector<char> in = asChars(readClassFile(corpusPath(name)));
        ASSERT_FALSE(in.empty()) << "the build compiles the corpus into " << KODEX_CORPUS_DIR;
        JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
        ASSERT_EQ(model.isValid(), 1);
        std::vector<char> out(model.getWriteLength());
        ASSERT_EQ(model.write(out.size(), out.data()), 1);
        // Only the sizes are compared, not the contents: a moved attribute changes the order of
        // the bytes but not their number.
        EXPECT_EQ(out.size(), in.size()) << "reading and writing must not add or lose bytes";
        // javac puts Code and ConstantValue first already; only the class attributes may move.
        ClassFileLayout inLayout(Bytes(in.begin(), in.end()));
        ClassFileLayout outLayout(Bytes(out.begin(), out.end()));
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + inLayout.poolEnd, out.begin()))
            << "header and constant pool must be reproduced byte for byte";
    }
}

TEST(Corpus, SynchronizedBlockHandlerInsideItsOwnRangeIsValid) {
    // javac protects a monitor exit handler with an entry whose handler lies inside the range.
    std::vector<char> in = asChars(readClassFile(corpusPath("Shapes")));
    JB_ClassInfo model(static_cast<long>(in.size()), in.data(), false);
    ASSERT_EQ(model.isValid(), 1);
    // Guards the premise: if Shapes had no method of this name, its validity would say nothing
    // about such a handler.
    EXPECT_NE(model.findMethod("locked"), nullptr);
}

TEST(Corpus, InvokedynamicClassIsValid) {
    // Its pool holds MethodHandle, MethodType and InvokeDynamic entries and its code an invokedynamic.
    EXPECT_EQ(validity(asChars(readClassFile(corpusPath("Lambda")))), 1);
}

// A rejected model keeps what was read before the failure, which shows where the reader stopped.
struct Stop {
    // Stays 0 when the failure comes before the version is read. A version that is refused is
    // still kept, as the row for 44 shows.
    uint16_t major;
    uint32_t poolSize;  // positions read; 0: some, but fewer than the count
    // Fields and methods both include the member being read when the failure came: a bad first
    // field gives 1, a bad fifth method gives 5.
    uint32_t fields;
    uint32_t methods;
    uint32_t attributes;
};

// edit works on a copy, while stop is computed from the layout of the unbroken class. Pool count
// and method position therefore follow the compiled file and need not be written into the table.
struct Breakage {
    const char* what;
    std::function<void(Bytes&, const ClassFileLayout&)> edit;
    std::function<Stop(const ClassFileLayout&)> stop;
};

// Shapes: its pool count, 10 fields, 15 methods of which area(JJ)J is the fifth, 4 class attributes.
const Breakage kBreakages[] = {
    {"bad magic", [](Bytes& b, const ClassFileLayout&) { b[0] = 0xCB; },
     [](const ClassFileLayout&) {
         // Nothing after the magic is taken over: the version is still 0 and the pool has only
         // position 0.
         return Stop{0, 1, 0, 0, 0};
     }},
    {"version 44", [](Bytes& b, const ClassFileLayout&) { setU2(b, 6, 44); },
     [](const ClassFileLayout&) {
         // The major version is stored before it is judged, so 44 is visible in the rejected
         // model. The lowest class file version is 45, one above it.
         return Stop{44, 1, 0, 0, 0};
     }},
    {"truncated pool",
     [](Bytes& b, const ClassFileLayout& l) { b.resize(l.poolStart + (l.poolEnd - l.poolStart) / 2); },
     [](const ClassFileLayout&) {
         // How many entries fit in half the pool's bytes depends on what javac emitted, so the 0
         // asks the test for a range instead of an exact number.
         return Stop{61, 0, 0, 0, 0};
     }},
    {"tag 2", [](Bytes& b, const ClassFileLayout& l) { b[l.poolStart] = 2; },
     [](const ClassFileLayout&) {
         return Stop{61, 1, 0, 0, 0};
     }},
    {"tag 13", [](Bytes& b, const ClassFileLayout& l) { b[l.poolStart] = 13; },
     [](const ClassFileLayout&) {
         return Stop{61, 1, 0, 0, 0};
     }},
    {"field name index past the pool",
     [](Bytes& b, const ClassFileLayout& l) { setU2(b, l.firstField + 2, l.poolCount); },
     [](const ClassFileLayout& l) {
         // Valid indexes run from 1 to poolCount - 1, so poolCount is the first one outside. The
         // name index follows the field's two bytes of access flags.
         return Stop{61, l.poolCount, 1, 0, 0};
     }},
    {"max locals below the argument slots",
     [](Bytes& b, const ClassFileLayout& l) {
         // area(long, long) of an instance: 1 + 2 + 2 = 5 slots.
         setU2(b, l.find("area", "(JJ)J")->codeOffset + 2, 4);
     },
     [](const ClassFileLayout& l) {
         // The value 4 is just one slot short. It goes two bytes into the Code contents, behind
         // max stack.
         return Stop{61, l.poolCount, 10, l.indexOf("area", "(JJ)J") + 1, 0};
     }},
    {"code attribute runs past the end",
     [](Bytes& b, const ClassFileLayout& l) { b[l.find("area", "(JJ)J")->codeOffset - 4] = 0x7F; },
     [](const ClassFileLayout& l) {
         // The four bytes before the Code contents are the attribute's length. With 0x7F in the
         // top byte it exceeds two thousand million, yet is still positive as a signed 32-bit
         // number.
         return Stop{61, l.poolCount, 10, l.indexOf("area", "(JJ)J") + 1, 0};
     }},
    {"trailing byte", [](Bytes& b, const ClassFileLayout&) { b.push_back(0); },
     [](const ClassFileLayout& l) {
         // The whole class is read, every method and all four attributes, before the byte left
         // over is noticed.
         return Stop{61, l.poolCount, 10, uint32_t(l.methods.size()), 4};
     }},
};

TEST(Corpus, EachBrokenCopyIsRejectedWhereItIsBroken) {
    const Bytes shapes = readClassFile(corpusPath("Shapes"));
    ASSERT_FALSE(shapes.empty());
    const ClassFileLayout layout(shapes);
    ASSERT_NE(layout.firstField, 0u);
    // The edits use the result of this lookup without checking it, so it has to be settled before
    // any of them runs.
    ASSERT_NE(layout.find("area", "(JJ)J"), nullptr);
    {
        std::vector<char> whole = asChars(shapes);
        JB_ClassInfo model(static_cast<long>(whole.size()), whole.data(), false);
        ASSERT_EQ(model.isValid(), 1) << "the unbroken class must be valid";
        // The table has 61, 10 fields and 4 attributes written in as constants. If the corpus
        // changes, these checks fail first and point at the cause.
        ASSERT_EQ(model.getMajorVersion(), 61) << "the corpus is compiled for release 17";
        ASSERT_EQ(model.getFieldCount(), 10u);
        ASSERT_EQ(model.getAttributeCount(), 4u);
    }
    for (const Breakage& k : kBreakages) {
        SCOPED_TRACE(k.what);
        Bytes broken = shapes;
        k.edit(broken, layout);
        std::vector<char> bytes = asChars(broken);
        JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
        EXPECT_EQ(model.isValid(), 0);
        const Stop want = k.stop(layout);
        EXPECT_EQ(model.getMajorVersion(), want.major);
        if (want.poolSize == 0) {
            EXPECT_GT(model.getConstantPool().getSize(), 1u);
            EXPECT_LT(model.getConstantPool().getSize(), layout.poolCount);
        } else {
            EXPECT_EQ(model.getConstantPool().getSize(), want.poolSize);
        }
        EXPECT_EQ(model.getFieldCount(), want.fields);
        EXPECT_EQ(model.getMethodCount(), want.methods);
        EXPECT_EQ(model.getAttributeCount(), want.attributes);
        clearRegistry();
        EXPECT_FALSE(failedCondition(bytes).empty())
            << "parse() without a recovery point must record the failure";
    }
}

TEST(Corpus, TruncationAtEveryLengthIsRejectedCleanly) {
    const Bytes walker = readClassFile(corpusPath("Walker"));
    ASSERT_FALSE(walker.empty());
    // Stops one byte short of the full file, since the uncut class is valid. The ASSERT inside
    // ends the test at the first wrong length instead of reporting one failure per byte.
    for (size_t n = 1; n < walker.size(); ++n) {
        Bytes cut(walker.begin(), walker.begin() + n);
        ASSERT_EQ(validity(asChars(cut)), 0) << "cut at " << n;
    }
}

TEST(Corpus, CountFarTooLargeEndsInRejection) {
    ClassFileBuilder b;
    std::vector<char> bytes = b.bytes();
    // The field count becomes 65535 with no fields behind it.
    Bytes raw(bytes.begin(), bytes.end());
    const ClassFileLayout layout(raw);
    // Behind the pool come access flags, this class, super class and interface count, two bytes
    // each. The class has no interfaces, so the field count sits at offset 8 from there.
    setU2(raw, layout.poolEnd + 8, 0xFFFF);
    EXPECT_EQ(validity(asChars(raw)), 0);
    // And a pool count of 65535 over a pool of three entries.
    Bytes pool(bytes.begin(), bytes.end());
    // Offset 8 of the file is the pool count, after the magic and the versions. The reader then
    // takes the bytes behind the pool for further entries until it has to give up.
    setU2(pool, 8, 0xFFFF);
    EXPECT_EQ(validity(asChars(pool)), 0);
}

}  // namespace
