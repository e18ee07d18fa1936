// The library exports exactly the names of its map, and the map's JNI names are exactly those of the
// native methods that the viewer's classes declare.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "zv_test/exported_symbols.h"

namespace {

using zv_test::readText;

std::set<std::string> mapNames() {
    return zv_test::readVersionScript(ZVNATIVE_EXPORTS_MAP).names;
}

std::set<std::string> exportedNames() {
    return zv_test::definedDynamicSymbols(ZVNATIVE_LIBRARY_FILE);
}

// JNI's short name: '/' becomes '_', and '_' in a name becomes "_1".
std::string jniEscape(const std::string& name) {
    // For example "a/B_c" becomes "a_B_1c". Each character is mapped once, so the "_" written for
    // a "/" is not escaped again.
    std::string out;
    for (char c : name) out += c == '_' ? std::string("_1") : c == '/' ? std::string("_") : std::string(1, c);
    return out;
}

// Builds "Java_" + class path + "_" + method, so a/B_c.java declaring "native int get_x(" gives
// Java_a_B_1c_get_1x. Overloads share one short name and therefore one entry in the set.
std::set<std::string> javaNativeNames() {
    std::set<std::string> names;
    // Matches one type token, brackets allowed, between "native" and the name; a type written with
    // dots, spaces or generics would not match.
    std::regex native("\\bnative\\s+[A-Za-z_0-9\\[\\]]+\\s+([A-Za-z_0-9]+)\\s*\\(");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZVNATIVE_JAVA_DIR)) {
        if (entry.path().extension() != ".java") continue;
        std::string relative =
            std::filesystem::relative(entry.path(), ZVNATIVE_JAVA_DIR).replace_extension("");
        std::string text = readText(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), native), end; it != end; ++it)
            names.insert("Java_" + jniEscape(relative) + "_" + jniEscape((*it)[1]));
    }
    return names;
}

TEST(Exports, DefinedDynamicSymbolsAreExactlyTheMap) {
    std::set<std::string> expected = mapNames();
    // Without a lower bound, two empty sets would compare equal and the test would pass having
    // checked nothing.
    ASSERT_GT(expected.size(), 100u) << "the map must have been read";
    EXPECT_EQ(exportedNames(), expected);
}

TEST(Exports, EveryNativeMethodOfTheViewerClassesIsExported) {
    std::set<std::string> jni;
    for (const std::string& name : mapNames()) {
        if (name.rfind("Java_", 0) == 0) jni.insert(name);
    }
    std::set<std::string> declared = javaNativeNames();
    ASSERT_GT(declared.size(), 90u) << "the classes must have been read";
    // Equality works both ways: a declared method missing from the map fails, and so does a JNI
    // name that no class declares.
    EXPECT_EQ(declared, jni);
}

}  // namespace
