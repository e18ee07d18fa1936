// The controller library exports exactly the names its exports.map lists: the CO_ entries, the
// handlers, the channel functions, the exported data (all unmangled) and the socket class.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zv_test/exported_symbols.h"

namespace {

TEST(Exports, DefinedDynamicSymbolsAreExactlyTheMap) {
    std::set<std::string> expected = zv_test::readVersionScript(ZVCONTROLLER_EXPORTS_MAP).names;
    ASSERT_GT(expected.size(), 60u) << "the map must have been read";
    std::set<std::string> plain, socketClass;
    for (const std::string& name : zv_test::definedDynamicSymbols(ZVCONTROLLER_LIBRARY_FILE)) {
        (name.compare(0, 20, "_ZN15CBlockingSocket") == 0 ? socketClass : plain).insert(name);
    }
    EXPECT_EQ(plain, expected) << "every plain name, and nothing else, C++ names aside";
    EXPECT_EQ(socketClass.size(), 18u) << "the socket class's members";
}

}  // namespace
