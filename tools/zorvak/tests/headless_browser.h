// Loads report pages in headless Chromium for the report tests. A page under test is the report with
// a harness script appended: the harness drives the report with DOM events once it has loaded and
// writes what it saw into <pre id="zv-harness"> as key=value lines, which come back through
// --dump-dom. Each load starts its own browser with a fresh profile and no network; loads may run
// from several threads at once.
#ifndef ZORVAK_TESTS_HEADLESS_BROWSER_H
#define ZORVAK_TESTS_HEADLESS_BROWSER_H

#include <map>
#include <string>
#include <vector>

namespace zvreport_test {

// The chromium program on PATH; empty when the machine has none.
std::string chromiumPath();

struct PageLoad {
    bool ok = false;
    std::string failure;                          // why the load failed, with the browser's standard error
    std::string dom;                              // the document after its scripts ran
    std::map<std::string, std::string> findings;  // the harness's key=value lines
};

// Loads file in a window of the given size; with a screenshot path, also saves a PNG of the window.
PageLoad loadPage(const std::string& file, const std::string& screenshot = "", int width = 1280,
                  int height = 900);

struct PageRequest {
    std::string file;
    std::string screenshot;  // empty: none
};

// Loads several pages at once, each in its own browser; the results are in the order asked.
std::vector<PageLoad> loadPages(const std::vector<PageRequest>& requests);

// Writes to out the report page at report with the harness scripts (files, in order) inlined
// before </body>; false when a file cannot be read or written.
bool writeHarnessPage(const std::string& report, const std::vector<std::string>& scripts,
                      const std::string& out);

// The text of a findings value split at " | ".
std::vector<std::string> listValue(const std::string& value);

}  // namespace zvreport_test

#endif
