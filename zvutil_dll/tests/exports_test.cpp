// The library exports exactly the names its exports.map lists: plain names one by one, and the
// record classes' mangled members through the map's patterns (each of which must match something).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zv_test/exported_symbols.h"

namespace {

TEST(Exports, DefinedDynamicSymbolsAreExactlyTheMap) {
    const zv_test::VersionScript map = zv_test::readVersionScript(ZVUTIL_EXPORTS_MAP);
    ASSERT_GT(map.names.size(), 70u) << "the map must have been read";
    std::set<std::string> plain;
    std::set<std::string> matchedPatterns;
    for (const std::string& name : zv_test::definedDynamicSymbols(ZVUTIL_LIBRARY_FILE)) {
        bool matched = false;
        for (const std::string& prefix : map.prefixes) {
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            matched = true;
            matchedPatterns.insert(prefix);
        }
        if (!matched) plain.insert(name);
    }
    EXPECT_EQ(plain, map.names);
    EXPECT_EQ(matchedPatterns, map.prefixes) << "every pattern of the map names something the library has";
}

}  // namespace
