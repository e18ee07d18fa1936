// The library exports exactly the names its exports.map lists: plain names one by one, and the
// record classes' mangled members through the map's patterns (each of which must match something).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string mapGlobalSection() {
    std::ifstream in(ZVUTIL_EXPORTS_MAP);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = std::regex_replace(all.str(), std::regex("/\\*[^*]*\\*/"), "");
    std::string global = text.substr(text.find("global:") + 7);
    return global.substr(0, global.find("local:"));
}

std::set<std::string> mapNames() {
    const std::string global = mapGlobalSection();
    std::set<std::string> names;
    std::regex name("([A-Za-z_][A-Za-z_0-9]*)\\s*;");
    for (std::sregex_iterator it(global.begin(), global.end(), name), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

// Patterns end in '*' and match every name that starts with what comes before it.
std::set<std::string> mapPatterns() {
    const std::string global = mapGlobalSection();
    std::set<std::string> patterns;
    std::regex pattern("([A-Za-z_][A-Za-z_0-9]*)\\*\\s*;");
    for (std::sregex_iterator it(global.begin(), global.end(), pattern), end; it != end; ++it)
        patterns.insert((*it)[1]);
    return patterns;
}

std::set<std::string> exportedNames() {
    std::set<std::string> names;
    FILE* nm = popen("nm -D --defined-only '" ZVUTIL_LIBRARY_FILE "'", "r");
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
    ASSERT_GT(expected.size(), 70u) << "the map must have been read";
    const std::set<std::string> patterns = mapPatterns();
    std::set<std::string> plain;
    std::set<std::string> matchedPatterns;
    for (const std::string& name : exportedNames()) {
        bool matched = false;
        for (const std::string& prefix : patterns) {
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            matched = true;
            matchedPatterns.insert(prefix);
        }
        if (!matched) plain.insert(name);
    }
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(matchedPatterns, patterns) << "every pattern of the map names something the library has";
}

}  // namespace
