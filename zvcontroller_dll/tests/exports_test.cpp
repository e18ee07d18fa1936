// The controller library exports exactly the names its exports.map lists: the CO_ entries, the
// handlers, the channel functions, the exported data (all unmangled) and the socket class.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> mapNames() {
    std::ifstream in(ZVCONTROLLER_EXPORTS_MAP);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = std::regex_replace(all.str(), std::regex("/\\*[^*]*\\*/"), "");
    std::string global = text.substr(text.find("global:") + 7);
    global = global.substr(0, global.find("extern"));
    std::set<std::string> names;
    std::regex name("([A-Za-z_][A-Za-z_0-9]*)\\s*;");
    for (std::sregex_iterator it(global.begin(), global.end(), name), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

std::set<std::string> exportedNames() {
    std::set<std::string> names;
    FILE* nm = popen("nm -D --defined-only '" ZVCONTROLLER_LIBRARY_FILE "'", "r");
    if (nm == nullptr) return names;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        std::istringstream fields(line);
        std::string address, kind, symbol;
        if (fields >> address >> kind >> symbol) names.insert(symbol.substr(0, symbol.find('@')));
    }
    pclose(nm);
    return names;
}

TEST(Exports, DefinedDynamicSymbolsAreExactlyTheMap) {
    std::set<std::string> expected = mapNames();
    ASSERT_GT(expected.size(), 60u) << "the map must have been read";
    std::set<std::string> plain, socketClass;
    for (const std::string& name : exportedNames()) {
        (name.compare(0, 20, "_ZN15CBlockingSocket") == 0 ? socketClass : plain).insert(name);
    }
    EXPECT_EQ(plain, expected) << "every plain name, and nothing else, C++ names aside";
    EXPECT_EQ(socketClass.size(), 18u) << "the socket class's members";
}

}  // namespace
