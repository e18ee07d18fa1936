// The newer constant kinds (tags 15-20): each read from the version that introduced it, listed under its
// kind, written byte for byte, and in an older file refused just as an unknown tag is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_ConstantDynamic.h"
#include "JB_ConstantMethodHandle.h"
#include "JB_ConstantModule.h"
#include "JB_ConstantPool.h"
#include "JB_Enumeration.h"
#include "class_file_builder.h"
#include "error_registry.h"

namespace {

void clearRegistry() {
    while (HasError()) JB_ClearLastError();
}

// What reading a class leaves behind: its validity, how far the pool got, and whether an error was kept.
struct Outcome {
    int valid;
    // Counts the unused slot 0 as well. A pool read up to but not including entry 7 therefore has
    // size 7.
    uint32_t poolSize;
    bool error;
    bool operator==(const Outcome& o) const {
        return valid == o.valid && poolSize == o.poolSize && error == o.error;
    }
};

// The registry is emptied before the read, so the error flag speaks of this class alone, and again
// afterwards, so a refusal leaves nothing for the next caller.
Outcome readOutcome(const std::vector<char>& in) {
    clearRegistry();
    std::vector<char> bytes(in);
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    // Braced initializers are evaluated from left to right, so HasError is asked last, and before
    // the registry is cleared.
    Outcome o{model.isValid(), model.getConstantPool().getSize(), HasError() != 0};
    clearRegistry();
    return o;
}

// Gives an empty vector both when the class is refused and when writing fails. The valid flag, set
// before either return, tells the two apart: 1 with an empty result means that the write failed.
std::vector<char> roundTrip(const std::vector<char>& in, int* valid) {
    std::vector<char> bytes(in);
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    *valid = model.isValid();
    if (*valid != 1) return {};
    std::vector<char> out(model.getWriteLength());
    if (model.write(out.size(), out.data()) != 1) return {};
    return out;
}

// One entry of each new kind; the fixture adds what its indexes lead to first.
struct KindCase {
    const char* what;
    JB_ConstantPoolType tag;
    // The lowest major version in which the tag is accepted; one less is what the refusal test
    // uses.
    uint16_t firstVersion;
    // Adds the entries it depends on to the builder and returns the raw bytes of its own entry,
    // tag included, without adding them. The caller must do that afterwards. A plain function
    // pointer is enough because the lambdas capture nothing.
    Bytes (*entry)(ClassFileBuilder& b);
};

// Indexes are stored high byte first, as everywhere in a class file. Each fixture creates exactly
// one entry of its own kind, and the listing test relies on this when it expects a count of 1.
const KindCase kKinds[] = {
    {"MethodHandle", CONSTANT_MethodHandle, 51,
     [](ClassFileBuilder& b) {
         // Reference kind 6 is invokeStatic, which may lead to a Methodref.
         const uint16_t ref = b.methodref("p/Target", "run", "()V");
         return Bytes{15, 6, static_cast<uint8_t>(ref >> 8), static_cast<uint8_t>(ref)};
     }},
    {"MethodType", CONSTANT_MethodType, 51,
     [](ClassFileBuilder& b) {
         const uint16_t d = b.utf8("(I)J");
         return Bytes{16, static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)};
     }},
    {"Dynamic", CONSTANT_Dynamic, 55,
     [](ClassFileBuilder& b) {
         const uint16_t nat = b.nameAndType(b.utf8("value"), b.utf8("I"));
         // The bootstrap index is 0x0102, or 258, whose two bytes differ, so a dropped or swapped
         // byte shows in the output. The fixture has no bootstrap table, so reading must accept
         // the index unchecked.
         return Bytes{17, 0x01, 0x02, static_cast<uint8_t>(nat >> 8), static_cast<uint8_t>(nat)};
     }},
    {"InvokeDynamic", CONSTANT_InvokeDynamic, 51,
     [](ClassFileBuilder& b) {
         const uint16_t nat = b.nameAndType(b.utf8("get"), b.utf8("()Ljava/lang/Runnable;"));
         return Bytes{18, 0x00, 0x07, static_cast<uint8_t>(nat >> 8), static_cast<uint8_t>(nat)};
     }},
    {"Module", CONSTANT_Module, 53,
     [](ClassFileBuilder& b) {
         const uint16_t n = b.utf8("java.base");
         return Bytes{19, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
     }},
    {"Package", CONSTANT_Package, 53,
     [](ClassFileBuilder& b) {
         const uint16_t n = b.utf8("java/lang");
         return Bytes{20, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
     }},
};

// A class of the given version holding the kind's entry, followed by one more Utf8 so that reading must
// get past the entry to see the whole pool.
std::vector<char> classWith(const KindCase& k, uint16_t major, uint16_t* at, Bytes* entry) {
    // The order decides the indexes: first the entries the kind depends on, then the entry itself,
    // then the closing Utf8. The entry is therefore always the last but one in the pool, and both
    // the size check and the tag search below count on that.
    ClassFileBuilder b;
    b.major = major;
    *entry = k.entry(b);
    *at = b.raw(*entry);
    b.utf8("after the entry");
    return b.bytes();
}

TEST(ModernConstants, EachKindIsReadListedAndWrittenByteForByteFromItsVersion) {
    for (const KindCase& k : kKinds) {
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (uint16_t major : {k.firstVersion, static_cast<uint16_t>(61), static_cast<uint16_t>(69)}) {
            SCOPED_TRACE(std::string(k.what) + " in version " + std::to_string(major));
            uint16_t at = 0;
            Bytes entry;
            const std::vector<char> in = classWith(k, major, &at, &entry);
            std::vector<char> bytes(in);
            JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
            ASSERT_EQ(model.isValid(), 1);
            JB_ConstantPool& pool = model.getConstantPool();
            EXPECT_EQ(pool[at].getTag(), k.tag);
            EXPECT_EQ(pool[at].getIndex(), at);
            EXPECT_TRUE(pool[at].isValid());
            // The length includes the tag byte, for example 4 for a MethodHandle and 5 for a
            // Dynamic.
            EXPECT_EQ(pool[at].getWriteLength(), entry.size());
            // With the entry at 7, the closing Utf8 is 8, and slot 0 brings the size to 9.
            EXPECT_EQ(pool.getSize(), static_cast<uint32_t>(at) + 2) << "reading went on past the entry";

            JB_Enumeration* e = pool.getEntryByType(k.tag);
            ASSERT_NE(e, nullptr);
            int listed = 0;
            bool found = false;
            while (e->hasMoreElements()) {
                ++listed;
                // Compares addresses, so the list must hold the pool's own object and not an equal
                // copy.
                found |= static_cast<JB_ConstantPoolEntry*>(e->nextElement()) == &pool[at];
            }
            EXPECT_EQ(listed, 1);
            EXPECT_TRUE(found) << "the entry is found in its kind's list";

            std::vector<char> out(model.getWriteLength());
            ASSERT_EQ(model.write(out.size(), out.data()), 1);
            EXPECT_EQ(out, in) << "written byte for byte";
        }
    }
}

TEST(ModernConstants, InAnOlderFileEachKindIsRefusedExactlyAsAnUnknownTag) {
    for (const KindCase& k : kKinds) {
        // Gives 50 for the kinds introduced in 51, 52 for Module and Package, and 54 for Dynamic.
        const uint16_t older = static_cast<uint16_t>(k.firstVersion - 1);
        SCOPED_TRACE(std::string(k.what) + " in version " + std::to_string(older));
        uint16_t at = 0;
        Bytes entry;
        const std::vector<char> in = classWith(k, older, &at, &entry);
        // The same class with the tag byte replaced by 13, which no version knows.
        Bytes unknown(in.begin(), in.end());
        const ClassFileLayout layout(Bytes(in.begin(), in.end()));
        // Counts back from the end of the pool. The closing Utf8 takes 18 bytes: tag, two length
        // bytes and 15 characters. For a MethodHandle of 4 bytes the tag is thus 22 bytes before
        // the end.
        const size_t tagAt = layout.poolEnd - (3 + strlen("after the entry")) - entry.size();
        // Guards the arithmetic above: were the offset wrong, the 13 would damage some other byte
        // and the comparison would mean nothing.
        ASSERT_EQ(unknown.at(tagAt), k.tag);
        unknown[tagAt] = 13;

        // Both files differ in that single byte, so equal outcomes show that a tag too new for its
        // version is treated as an unknown one.
        const Outcome refused = readOutcome(in);
        EXPECT_EQ(refused.valid, 0);
        EXPECT_EQ(refused.poolSize, at) << "reading stops at the entry";
        EXPECT_TRUE(refused == readOutcome(std::vector<char>(unknown.begin(), unknown.end())))
            << "valid " << refused.valid << " size " << refused.poolSize << " error " << refused.error;
    }
}

// Kinds 1 to 4 need a Fieldref, 5 and 8 a Methodref and 9 an InterfaceMethodref, while 6 and 7
// take either of the two method forms in a class of this version. Kinds 0 and 10 lie just outside
// the defined range and fail even with a proper Methodref.
TEST(ModernConstants, MethodHandleLeadsToItsReferenceOnlyForAMatchingKind) {
    struct Case {
        uint8_t kind;
        char target;  // f: Fieldref, m: Methodref, i: InterfaceMethodref, u: a Utf8
        bool valid;
    };
    const Case cases[] = {
        {1, 'f', true},  {4, 'f', true},  {1, 'm', false},  {5, 'm', true},  {5, 'i', false},
        {6, 'm', true},  {6, 'i', true},  {7, 'i', true},   {8, 'm', true},  {9, 'i', true},
        {9, 'm', false}, {0, 'm', false}, {10, 'm', false}, {5, 'u', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " to " + c.target);
        ClassFileBuilder b;
        b.major = 61;
        const uint16_t cls = b.cls("p/Owner");
        // A field needs a field descriptor and the method forms a method descriptor, so only the
        // tag of the target and the kind are at odds in the invalid cases.
        const uint16_t nat = b.nameAndType(b.utf8("member"), b.utf8(c.target == 'f' ? "I" : "()V"));
        uint16_t target = 0;
        if (c.target == 'f')
            target = b.raw(
                {9, static_cast<uint8_t>(cls >> 8), static_cast<uint8_t>(cls), 0, static_cast<uint8_t>(nat)});
        if (c.target == 'm') target = b.methodref(cls, nat);
        if (c.target == 'i')
            target = b.raw({11, static_cast<uint8_t>(cls >> 8), static_cast<uint8_t>(cls), 0,
                            static_cast<uint8_t>(nat)});
        if (c.target == 'u') target = b.utf8("not a reference");
        const uint16_t at =
            b.raw({15, c.kind, static_cast<uint8_t>(target >> 8), static_cast<uint8_t>(target)});
        std::vector<char> bytes = b.bytes();
        JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
        ASSERT_EQ(model.isValid(), 1) << "indexes inside entries are not checked while reading";
        // The cast is unchecked; it holds because the entry was written with tag 15.
        const auto& mh = static_cast<const JB_ConstantMethodHandle&>(model.getConstantPool()[at]);
        EXPECT_EQ(mh.getReferenceKind(), c.kind);
        EXPECT_EQ(mh.getReferenceIndex(), target);
        EXPECT_EQ(mh.isValid(), c.valid);
        // The names depend on the target alone and not on the kind: kind 0 to a Methodref is
        // invalid, yet still answers "p/Owner" and "member". Only the Utf8, which has neither,
        // yields null.
        if (c.target == 'u') {
            EXPECT_EQ(mh.getClassName(), nullptr);
            EXPECT_EQ(mh.getName(), nullptr);
        } else {
            EXPECT_STREQ(mh.getClassName(), "p/Owner");
            EXPECT_STREQ(mh.getName(), "member");
        }
    }
}

TEST(ModernConstants, EntriesAnswerThroughTheEntriesTheyName) {
    ClassFileBuilder b;
    b.major = 61;
    const uint16_t desc = b.utf8("(Ljava/lang/String;)I");
    const uint16_t mt = b.raw({16, static_cast<uint8_t>(desc >> 8), static_cast<uint8_t>(desc)});
    const uint16_t nat = b.nameAndType(b.utf8("applyAsInt"), b.utf8("()Ljava/util/function/ToIntFunction;"));
    const uint16_t indy = b.raw({18, 0, 3, static_cast<uint8_t>(nat >> 8), static_cast<uint8_t>(nat)});
    const uint16_t condy = b.raw({17, 0, 4, static_cast<uint8_t>(nat >> 8), static_cast<uint8_t>(nat)});
    const uint16_t badIndy = b.raw({18, 0, 0, static_cast<uint8_t>(desc >> 8), static_cast<uint8_t>(desc)});
    const uint16_t name = b.utf8("jdk.internal");
    const uint16_t module = b.raw({19, static_cast<uint8_t>(name >> 8), static_cast<uint8_t>(name)});
    const uint16_t package = b.raw({20, static_cast<uint8_t>(name >> 8), static_cast<uint8_t>(name)});
    // Leads to the MethodType, where a Package needs a Utf8 for its name.
    const uint16_t badPackage = b.raw({20, 0, static_cast<uint8_t>(mt)});
    // 0xFFF0 is 65520, far beyond the few entries of this pool.
    const uint16_t farModule = b.raw({19, 0xFF, 0xF0});
    std::vector<char> bytes = b.bytes();
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    ASSERT_EQ(model.isValid(), 1);
    JB_ConstantPool& pool = model.getConstantPool();

    EXPECT_TRUE(pool[mt].isValid());
    EXPECT_STREQ(pool[mt].getSignature().getText(), "(Ljava/lang/String;)I");

    const auto& i = static_cast<const JB_ConstantInvokeDynamic&>(pool[indy]);
    EXPECT_TRUE(i.isValid());
    EXPECT_EQ(i.getBootstrapIndex(), 3);
    EXPECT_STREQ(i.getName(), "applyAsInt");
    EXPECT_STREQ(i.getSignature().getText(), "()Ljava/util/function/ToIntFunction;");
    // Shares its NameAndType with the call site above. That descriptor is a method's, so only the
    // stored indexes are checked here, not validity.
    const auto& c = static_cast<const JB_ConstantDynamic&>(pool[condy]);
    EXPECT_EQ(c.getBootstrapIndex(), 4);
    EXPECT_EQ(c.getNameAndTypeIndex(), nat);
    EXPECT_FALSE(pool[badIndy].isValid()) << "its second index leads to a Utf8, not a NameAndType";
    // A wrong target must give null, not text taken from the entry that happens to be there.
    EXPECT_EQ(pool[badIndy].getName(), nullptr);

    // Module and Package name the same Utf8, so both lookups must arrive at one string.
    EXPECT_STREQ(pool[module].getName(), "jdk.internal");
    EXPECT_STREQ(pool[package].getName(), "jdk.internal");
    EXPECT_TRUE(pool[package].isValid());
    EXPECT_FALSE(pool[badPackage].isValid());
    EXPECT_EQ(pool[badPackage].getName(), nullptr);
    EXPECT_FALSE(pool[farModule].isValid()) << "an index outside the pool leads to the invalid entry";
    EXPECT_EQ(pool[farModule].getName(), nullptr);
}

TEST(ModernConstants, EntriesCutShortByTheEndOfTheFileAreRejected) {
    // Each row is a tag with too few bytes after it: the first has 3 of a MethodHandle's 4, the
    // fourth 3 of an InvokeDynamic's 5, and the last is a bare tag.
    const Bytes cut[] = {{15, 6, 0}, {16, 0}, {17, 0, 1, 0}, {18, 0, 1}, {19, 0}, {20}};
    for (const Bytes& entry : cut) {
        SCOPED_TRACE("tag " + std::to_string(entry[0]));
        ClassFileBuilder b;
        b.major = 61;
        // Everything after the pool takes 14 bytes in a class without interfaces, members or attributes.
        const size_t entryStart = b.bytes().size() - 14;
        const uint16_t at = b.raw(entry);
        std::vector<char> bytes = b.bytes();
        // Cutting here drops the 14 trailing bytes too. Otherwise the reader would take the
        // missing operand bytes from the access flags and go on.
        bytes.resize(entryStart + entry.size());
        const Outcome o = readOutcome(bytes);
        EXPECT_EQ(o.valid, 0);
        EXPECT_EQ(o.poolSize, at) << "the cut entry never joins the pool";
    }
}

TEST(ModernVersions, EveryVersionUpTo69IsReadAndItsMinorKept) {
    // Both ends are included: 25 versions with two minors each, and 14 more rounds for the preview
    // minor from 56 on, 64 in all.
    for (uint16_t major = 45; major <= 69; ++major) {
        // Preview classes (minor 0xFFFF) exist from version 56.
        for (uint16_t minor :
             {static_cast<uint16_t>(0), static_cast<uint16_t>(3), static_cast<uint16_t>(0xFFFF)}) {
            if (minor == 0xFFFF && major < 56) continue;
            SCOPED_TRACE("version " + std::to_string(major) + "." + std::to_string(minor));
            ClassFileBuilder b;
            b.major = major;
            b.minor = minor;
            // The body is a lone return, which is legal in every version of the range, so only the
            // version numbers vary.
            b.method(0x0009, "m", "()V", 0, 0, {177});
            const std::vector<char> in = b.bytes();
            std::vector<char> bytes(in);
            JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
            ASSERT_EQ(model.isValid(), 1);
            EXPECT_EQ(model.getMajorVersion(), major);
            EXPECT_EQ(model.getMinorVersion(), minor);
            int valid = 0;
            // The flag needs no check of its own, since a refused class or a failed write gives an
            // empty vector, which cannot equal the input.
            EXPECT_EQ(roundTrip(in, &valid), in);
        }
    }
}

}  // namespace
