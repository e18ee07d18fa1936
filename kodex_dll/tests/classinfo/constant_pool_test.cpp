// The constant pool: reading and writing, the two-position kinds, finding-or-adding and its order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_ConstantPool.h"
#include "class_file_builder.h"
#include "error_registry.h"

namespace {

// Errors pile up in the registry, so clearing goes on until none is left. A HasError() check made
// afterwards then speaks only of what happened since.
void clearRegistry() {
    while (HasError()) JB_ClearLastError();
}

// A parsed model over its own copy of the bytes.
struct Model {
    // Declared ahead of cls because members are initialised in declaration order and cls is built
    // from this vector's size and data; swapped, cls would read a vector that does not exist yet.
    // Reading waits for the first question, so the buffer also has to live as long as the model.
    std::vector<char> bytes;
    JB_ClassInfo cls;
    explicit Model(const ClassFileBuilder& b)
        : bytes(b.bytes()), cls(static_cast<long>(bytes.size()), bytes.data(), true) {}
    JB_ConstantPool& pool() { return cls.getConstantPool(); }
    // The buffer is sized from getWriteLength(), so a wrong write length shows up here too. EXPECT
    // is used because an ASSERT cannot return a value: a failed write is reported and the buffer
    // is still handed back.
    std::vector<char> written() {
        std::vector<char> out(cls.getWriteLength());
        EXPECT_EQ(cls.write(out.size(), out.data()), 1);
        return out;
    }
};

// The pool bytes (count and entries) of a written class.
std::vector<uint8_t> poolBytes(const std::vector<char>& cls) {
    const Bytes b(cls.begin(), cls.end());
    const ClassFileLayout layout(b);
    // Offset 8 steps over the 4-byte magic and the two 2-byte version numbers, so the slice begins
    // with the pool's own count.
    return std::vector<uint8_t>(b.begin() + 8, b.begin() + layout.poolEnd);
}

TEST(ConstantPool, EmptyPoolHasOnePositionAndWritesItsCount) {
    ClassFileBuilder b("", "");  // no this-class entry: the pool stays empty
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    // Index 0 is never an entry but is counted, so an empty pool has size 1. Written, it is just
    // the two count bytes.
    EXPECT_EQ(m.pool().getSize(), 1u);
    EXPECT_EQ(m.pool().getWriteLength(), 2u);
    EXPECT_EQ(poolBytes(m.written()), (std::vector<uint8_t>{0x00, 0x01}));
}

TEST(ConstantPool, LongTakesTwoPositionsAndIsWrittenOnce) {
    ClassFileBuilder b;  // positions 1..4: Utf8, Class, Utf8, Class
    const uint16_t at = b.longValue(0x0102030405060708ull);
    const uint16_t after = b.utf8("after");
    // Positions 1 to 4 are taken, so the Long lands on 5 and also uses up 6. The next entry
    // therefore gets 7, and the size, counting position 0, is 8.
    ASSERT_EQ(at, 5);
    ASSERT_EQ(after, 7);
    const std::vector<char> in = b.bytes();
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    EXPECT_EQ(m.pool().getSize(), 8u) << "the Long counts for two positions";
    EXPECT_EQ(m.pool()[5].getTag(), CONSTANT_Long);
    EXPECT_EQ(m.pool()[6].getTag(), CONSTANT_Invalid);
    // Compares addresses: the second position answers with the one shared INVALID_ENTRY object,
    // not merely with some entry whose tag is invalid.
    EXPECT_EQ(&m.pool()[6], &JB_ConstantPoolEntry::INVALID_ENTRY);
    EXPECT_STREQ(m.pool()[7].getUtf8(), "after");
    // Byte equality with the input also pins the count: it must be written as 8 although only six
    // entries follow it.
    EXPECT_EQ(m.written(), in) << "the Long is written once and its second position not at all";
}

TEST(ConstantPool, IndexAtOrPastTheSizeGivesTheInvalidEntry) {
    ClassFileBuilder b;
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    const uint16_t size = static_cast<uint16_t>(m.pool().getSize());
    // With the builder's four entries the size is 5, so the indexes asked are 5, 6, 65535 and 0:
    // the first one outside, the next, the largest a uint16_t holds, and the position that is
    // never an entry. The casts are needed because a braced list in a range-for must have a single
    // element type, and size + 1 is an int.
    for (uint16_t i :
         {size, static_cast<uint16_t>(size + 1), static_cast<uint16_t>(0xFFFF), static_cast<uint16_t>(0)}) {
        EXPECT_EQ(m.pool()[i].getTag(), CONSTANT_Invalid) << i;
        EXPECT_FALSE(m.pool()[i].isValid()) << i;
    }
}

TEST(ConstantPool, GetConstantUtf8ReusesAndAddsExactlyOnce) {
    ClassFileBuilder b;
    const uint16_t existing = b.utf8("present");
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    const uint32_t size = m.pool().getSize();
    // Taken together with the size so that the later checks can tell an added entry from a reused
    // one, both in positions and in bytes.
    const unsigned long length = m.pool().getWriteLength();
    EXPECT_EQ(m.pool().getConstantUtf8("present"), existing);
    EXPECT_EQ(m.pool().getSize(), size) << "a text already present adds nothing";
    const uint16_t added = m.pool().getConstantUtf8("fresh");
    // The size counts position 0, so the size before adding is exactly the index of the next free
    // position.
    EXPECT_EQ(added, size);
    EXPECT_EQ(m.pool().getSize(), size + 1);
    // A Utf8 entry is a tag byte, a two-byte length and the text: 3 bytes plus the 5 of "fresh".
    EXPECT_EQ(m.pool().getWriteLength(), length + 3 + 5);
    EXPECT_EQ(m.pool().getConstantUtf8("fresh"), added) << "the second call finds the entry just added";
    EXPECT_EQ(m.pool().getSize(), size + 1);
}

TEST(ConstantPool, FindingOperationsReuseEqualEntries) {
    ClassFileBuilder b;
    const uint16_t s = b.string("text");
    // All 32 bits set is -1 when read as a signed int, so asking for -1 below has to hit this
    // entry.
    const uint16_t i = b.integer(0xFFFFFFFFu);
    const uint16_t c = b.cls("p/Other");
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    const uint32_t size = m.pool().getSize();
    EXPECT_EQ(m.pool().getConstantString("text"), s);
    EXPECT_EQ(m.pool().getConstantInteger(-1), i) << "compares the 32 bits as stored";
    EXPECT_EQ(m.pool().getConstantClass("p/Other"), c);
    EXPECT_EQ(m.pool().getSize(), size);
    // No entry holds 7, so this is the miss that contrasts with the three hits: the Integer is
    // appended at the old size and the pool grows by one.
    EXPECT_EQ(m.pool().getConstantInteger(7), size);
    EXPECT_EQ(m.pool().getSize(), size + 1);
}

// One question put to a pool whose only Methodref is p/Agent.enter(I)V. The kinds in added are the
// parts that could not be borrowed from that reference; an empty list means the whole Methodref is
// reused.
struct MethodrefCase {
    const char* what;
    const char* className;
    const char* methodName;
    const char* descriptor;
    // The kinds of the entries added, in order.
    std::vector<JB_ConstantPoolType> added;
};

// Parts are listed in the order they are made, each after what it refers to: class text, Class,
// the texts of name and descriptor, NameAndType, Methodref. For p/Agent.enter(J)V only the
// descriptor text is new, which also forces a new NameAndType and a new Methodref, while the Class
// and the name text are shared.
const MethodrefCase kMethodrefCases[] = {
    {"all present", "p/Agent", "enter", "(I)V", {}},
    {"same class, new method",
     "p/Agent",
     "leave",
     "(J)V",
     {CONSTANT_Utf8, CONSTANT_Utf8, CONSTANT_NameAndType, CONSTANT_Methodref}},
    {"same class and name, new signature",
     "p/Agent",
     "enter",
     "(J)V",
     {CONSTANT_Utf8, CONSTANT_NameAndType, CONSTANT_Methodref}},
    {"same class and signature, new name",
     "p/Agent",
     "other",
     "(I)V",
     {CONSTANT_Utf8, CONSTANT_NameAndType, CONSTANT_Methodref}},
    {"same name and signature, new class",
     "p/Else",
     "enter",
     "(I)V",
     {CONSTANT_Utf8, CONSTANT_Class, CONSTANT_Methodref}},
    {"nothing in common",
     "q/New",
     "fresh",
     "()J",
     {CONSTANT_Utf8, CONSTANT_Class, CONSTANT_Utf8, CONSTANT_Utf8, CONSTANT_NameAndType, CONSTANT_Methodref}},
};

// A pool answers its first Methodref questions by walking its references and the later ones from its
// index; the Methodref cases run against both.
const bool kAnsweredByIndex[] = {false, true};

// Asks for an existing whole match until the walked questions are used up; adds nothing.
void useUpWalkedQuestions(JB_ConstantPool& pool, const char* cls, const char* name, const char* descriptor,
                          uint16_t existing) {
    // Every question here is a hit, so the pool keeps its size while the allowance runs out. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    for (uint16_t i = 0; i < JB_ConstantPool::WALKED_METHODREF_QUESTIONS; ++i)
        ASSERT_EQ(pool.getConstantMethodref(cls, name, JB_Signature(descriptor)), existing);
}

TEST(ConstantPool, GetConstantMethodrefReusesWhatAMethodrefAlreadyHolds) {
    for (const bool indexed : kAnsweredByIndex)
        for (const MethodrefCase& k : kMethodrefCases) {
            SCOPED_TRACE(std::string(k.what) + (indexed ? ", from the index" : ", by the walk"));
            // Each case needs a fresh pool: entries added by an earlier case would be found and
            // reused, and the allowance of walked questions would already be partly spent.
            ClassFileBuilder b;
            const uint16_t existing = b.methodref("p/Agent", "enter", "(I)V");
            Model m(b);
            ASSERT_EQ(m.cls.isValid(), 1);
            if (indexed) useUpWalkedQuestions(m.pool(), "p/Agent", "enter", "(I)V", existing);
            const uint32_t before = m.pool().getSize();
            const uint16_t index =
                m.pool().getConstantMethodref(k.className, k.methodName, JB_Signature(k.descriptor));
            if (k.added.empty()) {
                EXPECT_EQ(index, existing);
            } else {
                // A Methodref stores the indexes of its parts, so those have to exist first and
                // the Methodref ends up at the highest position.
                EXPECT_EQ(index, m.pool().getSize() - 1) << "the Methodref is the last entry added";
            }
            // None of the kinds in the table takes two positions, so the growth equals the number
            // of entries added, and entry i of the list sits at before + i.
            ASSERT_EQ(m.pool().getSize() - before, k.added.size());
            for (size_t i = 0; i < k.added.size(); ++i) {
                EXPECT_EQ(m.pool()[static_cast<uint16_t>(before + i)].getTag(), k.added[i]) << "entry " << i;
            }
            // The kinds alone would also come out right if a new entry pointed at the wrong text,
            // so the three texts are read back through the indexes.
            const JB_ConstantPoolEntry& r = m.pool()[index];
            EXPECT_STREQ(r.getClassName(), k.className);
            EXPECT_STREQ(r.getName(), k.methodName);
            EXPECT_STREQ(r.getSignature().getText(), k.descriptor);
            // Asking again finds the entry just made and adds nothing.
            const uint32_t after = m.pool().getSize();
            EXPECT_EQ(m.pool().getConstantMethodref(k.className, k.methodName, JB_Signature(k.descriptor)),
                      index);
            EXPECT_EQ(m.pool().getSize(), after);
            // The model still writes what it holds, and reads back to the same pool.
            std::vector<char> out = m.written();
            JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
            ASSERT_EQ(again.isValid(), 1);
            EXPECT_EQ(again.getConstantPool().getSize(), after);
        }
}

TEST(ConstantPool, GetConstantMethodrefRefusesTrailingCharacters) {
    ClassFileBuilder b;
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    clearRegistry();
    const uint32_t size = m.pool().getSize();
    // A complete descriptor with one character too many. Index 0 is never an entry, so it can
    // serve as the refusal. The unchanged size shows that no text, Class or NameAndType stays
    // behind from the refused call.
    EXPECT_EQ(m.pool().getConstantMethodref("p/A", "m", JB_Signature("(I)VX")), 0);
    EXPECT_EQ(m.pool().getSize(), size);
    EXPECT_TRUE(HasError()) << "the refusal is recorded";
    clearRegistry();
}

struct TagCase {
    const char* what;
    Bytes entry;
};

// The class file format defines tags 1, 3 to 12 and 15 to 20. The cases take the gaps (2, 13, 14),
// the first value past the top (21) and both ends of the byte (0, 255).
const TagCase kUnreadableTags[] = {
    {"tag 0", {0, 0, 1}},   {"tag 2", {2, 0, 1}},   {"tag 13", {13, 0, 1}},
    {"tag 14", {14, 0, 1}}, {"tag 21", {21, 0, 1}}, {"tag 255", {255, 0, 1}},
};

TEST(ConstantPool, UnreadableKindsRejectTheClass) {
    for (const TagCase& k : kUnreadableTags) {
        SCOPED_TRACE(k.what);
        ClassFileBuilder b;
        const uint16_t at = b.raw(k.entry);
        std::vector<char> bytes = b.bytes();
        JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
        EXPECT_EQ(model.isValid(), 0);
        // The bad entry is the last one in the pool, so its index equals the number of positions
        // read before it, counting position 0.
        EXPECT_EQ(model.getConstantPool().getSize(), at) << "reading stops at the unreadable entry";
    }
}

TEST(ConstantPool, TextLongerThanAUtf8CanHoldIsRefused) {
    ClassFileBuilder b;
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    const uint32_t size = m.pool().getSize();
    // A Utf8 stores its length in two bytes, so 65535 is the most it can hold. Cut to 16 bits,
    // 70000 would become 4464 and the entry would silently hold the wrong text.
    const std::string huge(70000, 'x');
    clearRegistry();
    EXPECT_EQ(m.pool().addConstantUtf8(huge.c_str()), 0);
    EXPECT_EQ(m.pool().getSize(), size) << "refused, not truncated to 16 bits";
    EXPECT_TRUE(HasError());
    clearRegistry();
    // The other side of the limit: 65535 still fits and must be taken, which catches a check that
    // is off by one.
    const std::string longest(65535, 'y');
    EXPECT_EQ(m.pool().addConstantUtf8(longest.c_str()), size);
    EXPECT_EQ(static_cast<JB_ConstantUtf8&>(m.pool()[static_cast<uint16_t>(size)]).getLength(), 65535);
}

TEST(ConstantPool, EntryByTypeIsNewestFirst) {
    ClassFileBuilder b;
    b.utf8("one");
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    // Added after the pool has been read, so it has the highest index of all the Utf8 entries and
    // must come out ahead of "one" and the builder's own texts.
    const uint16_t added = m.pool().addConstantUtf8("two");
    JB_Enumeration* e = m.pool().getEntryByType(CONSTANT_Utf8);
    ASSERT_TRUE(e->hasMoreElements());
    EXPECT_EQ(static_cast<JB_ConstantPoolEntry*>(static_cast<Finalizable*>(e->nextElement()))->getIndex(),
              added);
}

TEST(ConstantPool, ReadingMarksTheModelModified) {
    ClassFileBuilder b;
    Model m(b);
    // Has to be asked before isValid(), because that call is what sets off the reading and with it
    // the flag.
    EXPECT_FALSE(m.cls.isModified()) << "nothing is read before a question";
    ASSERT_EQ(m.cls.isValid(), 1);
    EXPECT_TRUE(m.cls.isModified()) << "every entry read goes through the adding step";
}

TEST(ConstantPool, Utf8SetterAdjustsTheWriteLength) {
    ClassFileBuilder b;
    const uint16_t at = b.utf8("abc");
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    const unsigned long length = m.pool().getWriteLength();
    // Swaps three bytes of text for six inside an existing entry. The index stays, and only the
    // text part of the write length may change, hence the 3 more expected below.
    static_cast<JB_ConstantUtf8&>(m.pool()[at]).setUtf8(6, "abcdef");
    EXPECT_EQ(m.pool().getWriteLength(), length + 3);
    EXPECT_STREQ(m.pool()[at].getUtf8(), "abcdef");
    std::vector<char> out = m.written();
    // Reading back shows that the stored length grew with the text. Had it stayed 3, the reader
    // would stop in the middle of the text and lose its place for what follows.
    JB_ClassInfo again(static_cast<long>(out.size()), out.data(), false);
    ASSERT_EQ(again.isValid(), 1);
    EXPECT_STREQ(again.getConstantPool()[at].getUtf8(), "abcdef");
}

// The finding operations answer from hash indexes; each case pins an answer of the newest-first walk
// that an index could easily get wrong.
TEST(ConstantPool, MethodrefReusesTheOldestPartsAndTheNewestWholeMatch) {
    for (const bool indexed : kAnsweredByIndex) {
        SCOPED_TRACE(indexed ? "from the index" : "by the walk");
        ClassFileBuilder b;
        // Each methodref() call makes its own Class and NameAndType entries; texts are shared.
        const uint16_t first = b.methodref("p/A", "a", "(I)V");
        // A second reference to p/A with a Class entry of its own, so that borrowing from the
        // oldest and borrowing from the newest give different indexes.
        b.methodref("p/A", "b", "(J)V");
        const uint16_t twinOld = b.methodref("p/B", "c", "()V");
        const uint16_t twinNew = b.methodref("p/B", "c", "()V");
        Model m(b);
        ASSERT_EQ(m.cls.isValid(), 1);
        JB_ConstantPool& pool = m.pool();
        if (indexed) useUpWalkedQuestions(pool, "p/A", "a", "(I)V", first);
        EXPECT_EQ(pool.getConstantMethodref("p/B", "c", JB_Signature("()V")), twinNew)
            << "the newest whole match";
        // No reference is named d, so a Methodref has to be made. Two references could lend their
        // Class, and the text (J)V is already there from the reference to b.
        const uint16_t made = pool.getConstantMethodref("p/A", "d", JB_Signature("(J)V"));
        const JB_ConstantRef& r = static_cast<const JB_ConstantRef&>(pool[made]);
        EXPECT_EQ(r.getClassIndex(), static_cast<const JB_ConstantRef&>(pool[first]).getClassIndex())
            << "the oldest reference to p/A lends its Class";
        // Two steps lie between a Methodref and its descriptor text: the reference names a
        // NameAndType, which in turn names the Utf8.
        const JB_ConstantNameAndType& nat =
            static_cast<const JB_ConstantNameAndType&>(pool[r.getNameAndTypeIndex()]);
        EXPECT_STREQ(pool[nat.getDescriptorIndex()].getUtf8(), "(J)V");
        // Guards the setup: if the builder had shared one entry for both twins, finding the newest
        // of them would prove nothing.
        EXPECT_NE(twinOld, twinNew);
    }
}

TEST(ConstantPool, AnEmptyDescriptorMatchesEverySignatureAsTheWalkReadsIt) {
    for (const bool indexed : kAnsweredByIndex) {
        SCOPED_TRACE(indexed ? "after the walked questions" : "by the walk");
        ClassFileBuilder b;
        const uint16_t odd = b.methodref(b.cls("p/A"), b.nameAndType(b.utf8("m"), b.utf8("")));
        Model m(b);
        ASSERT_EQ(m.cls.isValid(), 1);
        // A lookup by the exact descriptor text would miss this entry, so the answer given once
        // the walked questions are spent has to keep agreeing with the walk.
        if (indexed) useUpWalkedQuestions(m.pool(), "p/A", "m", "(I)V", odd);
        EXPECT_EQ(m.pool().getConstantMethodref("p/A", "m", JB_Signature("(I)V")), odd)
            << "compared over its own length of 0, the empty descriptor matches";
    }
}

TEST(ConstantPool, IndexesFollowChangedAndLateEntries) {
    ClassFileBuilder b;
    Model m(b);
    ASSERT_EQ(m.cls.isValid(), 1);
    JB_ConstantPool& pool = m.pool();
    const uint16_t x = pool.getConstantString("x");
    // The first call adds the String and this one finds it, so the entry has already served as an
    // answer before its text is changed.
    ASSERT_EQ(pool.getConstantString("x"), x);
    // The String's text changes under the index.
    const uint16_t text = static_cast<const JB_ConstantString&>(pool[x]).getStringIndex();
    // A String holds only the index of its Utf8. Changing the Utf8 in place therefore changes what
    // the String says without touching the String itself, and the lookup has to notice.
    static_cast<JB_ConstantUtf8&>(pool[text]).setUtf8(1, "y");
    EXPECT_EQ(pool.getConstantString("y"), x);
    EXPECT_NE(pool.getConstantString("x"), x) << "x is no longer there: a new String is added";
    // A String added ahead of its Utf8 is found once the Utf8 exists.
    const uint16_t ahead = pool.addConstantString(static_cast<uint16_t>(pool.getSize() + 1));
    // Fills the position the String already names. With a size of 10 the String goes to 10 and
    // refers to 11, which is where this text lands.
    pool.addConstantUtf8("late");
    EXPECT_EQ(pool.getConstantString("late"), ahead);
    // Integers compare their 32 bits; the newest equal one is found.
    const uint16_t seven = pool.addConstantInteger(7);
    EXPECT_EQ(pool.getConstantInteger(7), seven);
    // Adding, unlike finding, does not look for an equal entry first, so the pool now holds 7
    // twice and the next lookup must move on to the newer one.
    const uint16_t again = pool.addConstantInteger(7);
    EXPECT_EQ(pool.getConstantInteger(7), again);
}

}  // namespace
