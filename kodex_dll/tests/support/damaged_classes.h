// Damaged and unusual classes that runs over mutated JDK classes turned up, rebuilt by hand so each says
// exactly what is wrong with it. Each is kept in fuzz/regressions as damaged-<name>.class (the fuzzer
// starts from them, fuzz_regression_test replays them), and kodex_tool_test pins the tool's answer to
// each. Every class is t/Fixture, version 52, with static methods whose bodies need no stack maps.
#ifndef KODEX_TESTS_DAMAGED_CLASSES_H
#define KODEX_TESTS_DAMAGED_CLASSES_H

#include <string>
#include <vector>

#include "class_file_builder.h"

namespace kodex_test {

struct DamagedClass {
    const char* name;
    const char* what;
    std::vector<char> (*build)();
};

namespace damaged {

const uint16_t kPublicStatic = 0x0009;
const uint8_t kReturn = 177;

inline Bytes fileOf(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

inline std::vector<char> classNameNotText() {
    ClassFileBuilder b("", "java/lang/Object");
    const uint16_t number = b.integer(42);
    b.thisClass = b.raw({7, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)});
    b.method(kPublicStatic, "m", "()V", 0, 0, fileOf({kReturn}));
    return b.bytes();
}

// wide iload 1 (the prefix at 0, the widened opcode at 1), pop at 4, return at 5; a line entry names
// the opcode after the prefix.
inline std::vector<char> lineEntryAfterWide() {
    ClassFileBuilder b;
    Bytes lines;
    for (uint32_t v : {3u, 0u, 10u, 1u, 11u, 5u, 12u}) putU2(lines, v);
    b.methods.push_back(
        {kPublicStatic,
         b.utf8("m"),
         b.utf8("(I)V"),
         {{b.utf8("Code"), ClassFileBuilder::codeBody(1, 2, fileOf({196, 21, 0, 1, 87, kReturn}), {},
                                                      {{b.utf8("LineNumberTable"), lines}})}}});
    return b.bytes();
}

// iconst_1/istore_0 at 0, iconst_2/istore_0 at 2, iconst_3/istore_0 at 4, return at 6: lines 1 to 4,
// listed out of order.
inline std::vector<char> unsortedLines() {
    ClassFileBuilder b;
    Bytes lines;
    for (uint32_t v : {4u, 4u, 3u, 0u, 1u, 2u, 2u, 6u, 4u}) putU2(lines, v);
    b.methods.push_back(
        {kPublicStatic,
         b.utf8("m"),
         b.utf8("()V"),
         {{b.utf8("Code"), ClassFileBuilder::codeBody(1, 1, fileOf({4, 59, 5, 59, 6, 59, kReturn}), {},
                                                      {{b.utf8("LineNumberTable"), lines}})}}});
    return b.bytes();
}

inline std::vector<char> maxStack65535() {
    ClassFileBuilder b;
    b.method(kPublicStatic, "full", "()V", 65535, 0, fileOf({kReturn}));
    b.method(kPublicStatic, "room", "()V", 1, 0, fileOf({kReturn}));
    return b.bytes();
}

// return at 0, then a sipush at 1 whose operand runs one byte past the code's end.
inline std::vector<char> codePastEnd() {
    ClassFileBuilder b;
    b.method(kPublicStatic, "m", "()V", 1, 0, fileOf({kReturn, 17, 0}));
    b.method(kPublicStatic, "fine", "()V", 0, 0, fileOf({kReturn}));
    return b.bytes();
}

inline std::vector<char> illegalUtf8() {
    ClassFileBuilder b;
    b.raw({1, 0, 2, 'a', 0xC0});  // a two-byte form cut short
    b.method(kPublicStatic, "m", "()V", 0, 0, fileOf({kReturn}));
    return b.bytes();
}

inline std::vector<char> exceptionsTooLong() {
    ClassFileBuilder b;
    MemberSpec& m = b.method(kPublicStatic, "m", "()V", 0, 0, fileOf({kReturn}));
    Bytes exceptions;
    for (uint32_t v : {1u, static_cast<uint32_t>(b.cls("java/lang/Exception")), 0u}) putU2(exceptions, v);
    m.attributes.push_back({b.utf8("Exceptions"), exceptions});
    return b.bytes();
}

inline std::vector<char> twoSignatures() {
    ClassFileBuilder b;
    MemberSpec& m = b.method(kPublicStatic, "m", "()V", 0, 0, fileOf({kReturn}));
    const uint16_t sig = b.utf8("()V");
    m.attributes.push_back({b.utf8("Signature"), u2(sig)});
    m.attributes.push_back({b.utf8("Signature"), u2(sig)});
    return b.bytes();
}

}  // namespace damaged

inline const std::vector<DamagedClass>& damagedClasses() {
    static const std::vector<DamagedClass> all = {
        {"class-name-not-text", "this_class names a Class whose name is an Integer",
         damaged::classNameNotText},
        {"line-entry-after-wide", "a line entry at the opcode after a wide prefix",
         damaged::lineEntryAfterWide},
        {"unsorted-lines", "a LineNumberTable out of start order", damaged::unsortedLines},
        {"max-stack-65535", "a method whose max stack is 65535", damaged::maxStack65535},
        {"code-past-end", "a last instruction that runs past the code's end", damaged::codePastEnd},
        {"illegal-utf8", "a Utf8 constant cut inside a two-byte form", damaged::illegalUtf8},
        {"exceptions-too-long", "an Exceptions attribute longer than its entries",
         damaged::exceptionsTooLong},
        {"two-signatures", "a method with two Signature attributes", damaged::twoSignatures},
    };
    return all;
}

inline std::string damagedClassFile(const DamagedClass& d) {
    return std::string("damaged-") + d.name + ".class";
}

}  // namespace kodex_test

#endif
