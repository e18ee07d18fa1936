// What a shared library exports against what its version script promises: the script's global names
// and prefix patterns ("name*;"), and the library's defined dynamic symbols as nm lists them.
#ifndef ZV_TEST_EXPORTED_SYMBOLS_H
#define ZV_TEST_EXPORTED_SYMBOLS_H

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "zv_test/process_run.h"
#include "zv_test/text_file.h"

namespace zv_test {

struct VersionScript {
    std::set<std::string> names;     // plain names of the global section
    std::set<std::string> prefixes;  // patterns ending in '*', without the star
};

// The global section runs from "global:" to "local:" or to an extern block, whichever comes first;
// comments are skipped.
inline VersionScript readVersionScript(const std::string& path) {
    std::string text = std::regex_replace(readText(path), std::regex("/\\*[^*]*\\*+([^/*][^*]*\\*+)*/"), "");
    VersionScript script;
    size_t start = text.find("global:");
    if (start == std::string::npos) return script;
    std::string global = text.substr(start + 7);
    global = global.substr(0, std::min(global.find("local:"), global.find("extern")));
    std::regex name("([A-Za-z_][A-Za-z_0-9]*)\\s*;"), pattern("([A-Za-z_][A-Za-z_0-9]*)\\*\\s*;");
    for (std::sregex_iterator it(global.begin(), global.end(), name), end; it != end; ++it)
        script.names.insert((*it)[1]);
    for (std::sregex_iterator it(global.begin(), global.end(), pattern), end; it != end; ++it)
        script.prefixes.insert((*it)[1]);
    return script;
}

// The defined dynamic symbols of a library, without version suffixes; empty when nm cannot run.
inline std::set<std::string> definedDynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    ProcessResult nm = runProcess({"nm", "-D", "--defined-only", library}, 30000);
    if (!nm.exited || nm.status != 0) return names;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, kind, symbol;
        if (fields >> address >> kind >> symbol) names.insert(symbol.substr(0, symbol.find('@')));
    }
    return names;
}

}  // namespace zv_test

#endif
