// Local-variable scopes and type annotations through rebuilt bodies.
#include <gtest/gtest.h>

#include "offset_attributes_fixture.h"

namespace {

using namespace kodex_test;

// 0 iload_0; 1 ifeq 6; 4 iconst_1; 5 ireturn; 6 iconst_0; 7 ireturn
const Bytes kBranchy = {26, 153, 0, 5, 4, 172, 3, 172};

struct Local {
    uint16_t start, length, slot;
};

Bytes locals(const std::vector<Local>& entries) {
    Bytes b;
    putU2(b, static_cast<uint16_t>(entries.size()));
    for (const Local& l : entries) {
        putU2(b, l.start);
        putU2(b, l.length);
        putU2(b, 1);  // name
        putU2(b, 2);  // descriptor or signature
        putU2(b, l.slot);
    }
    return b;
}

// A push at the entry, before each return and before the instruction at 6, where two scopes meet.
void insertEntryExitsAndAtSix(JB_Code& code) {
    insertBefore(code, 0, 1);
    insertBefore(code, 5, 1);
    insertBefore(code, 6, 1);
    insertBefore(code, 7, 1);
}

TEST(LocalVariableTable, StartsMoveByPositionEndsByRange) {
    const std::vector<Local> in = {{0, 8, 0}, {4, 2, 1}, {6, 2, 2}, {1, 0, 3}};
    // New positions: 0->2, 1->3, 4->6, 5->9 (after the push before it), 6->12, 7->15; length 16. A scope
    // ending at 6 stops before the push there; one starting at 6 starts after it.
    const std::vector<Local> out = {{2, 14, 0}, {6, 4, 1}, {12, 4, 2}, {3, 0, 3}};
    for (const char* name : {"LocalVariableTable", "LocalVariableTypeTable"}) {
        LoadedClass c(classWith(kBranchy, {{name, locals(in)}}));
        ASSERT_NE(c.code, nullptr);
        insertEntryExitsAndAtSix(*c.code);
        Bytes written = c.write();
        ASSERT_FALSE(written.empty()) << name;
        EXPECT_EQ(WrittenCode(written).code.size(), 16u);
        EXPECT_EQ(attributeOf(written, name), locals(out)) << name;
        EXPECT_EQ(c.write(), written) << name << ": a second write maps from the offsets as read";
    }
}

TEST(LocalVariableTable, MalformedTableFailsTheRewriteOnly) {
    Bytes bad = locals({{0, 8, 0}});
    bad[1] = 2;  // counts two entries, holds one
    Bytes in = classWith(kBranchy, {{"LocalVariableTable", bad}});
    LoadedClass plain(in);
    EXPECT_EQ(plain.write(), in);
    LoadedClass edited(in);
    ASSERT_NE(edited.code, nullptr);
    insertEntryExitsAndAtSix(*edited.code);
    EXPECT_TRUE(edited.write().empty());
}

TEST(CodeTypeAnnotations, DroppedFromRebuiltBodiesKeptInOthers) {
    const Attributes attrs = {{"RuntimeVisibleTypeAnnotations", {0, 0}},
                              {"Other", {1, 2, 3}},
                              {"RuntimeInvisibleTypeAnnotations", {0, 0}},
                              {"StackMapTable", {0, 1, 6}}};
    Bytes in = classWith(kBranchy, attrs);
    LoadedClass plain(in);
    EXPECT_EQ(plain.write(), in);

    LoadedClass edited(in);
    ASSERT_NE(edited.code, nullptr);
    insertEntryExitsAndAtSix(*edited.code);
    Bytes written = edited.write();
    ASSERT_FALSE(written.empty());
    Attributes kept = codeAttributesOf(written);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], attrs[1]);
    EXPECT_EQ(kept[1].first, "StackMapTable");
    EXPECT_EQ(kept[1].second, (Bytes{0, 1, 10}));  // the frame at 6 lands at 10, as the ifeq does
}

}  // namespace
