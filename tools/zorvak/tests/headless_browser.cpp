/*
 * Runs Chromium as a child process to turn a report page into key=value findings that a test can
 * compare. The path is writeHarnessPage, which builds the page on disk, then loadPage, which runs
 * the browser and reads the dumped DOM from its standard output, then listValue for values that
 * hold several items. A load that goes wrong comes back as a PageLoad with ok false and failure
 * filled in. The functions share no mutable state, which lets loadPages run loadPage on one thread
 * per request.
 */
#include "headless_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "zv_test/process_run.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace zvreport_test {

namespace {

// Works in one pass from left to right and does not rescan its output, so text is decoded exactly
// once: "&amp;lt;" becomes "&lt;", not "<". An ampersand that starts none of the listed entities
// is copied as it stands.
std::string decodeEntities(const std::string& text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"},  {"&gt;", ">"},          {"&quot;", "\""},
        {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"},
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& entity : kEntities) {
                size_t length = std::char_traits<char>::length(entity.first);
                if (text.compare(i, length, entity.first) == 0) {
                    out += entity.second;
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::map<std::string, std::string> parseFindings(const std::string& dom) {
    std::map<std::string, std::string> findings;
    // Takes the last match, so the same text earlier in the dump, for instance inside a script, is
    // passed over.
    size_t open = dom.rfind("<pre id=\"zv-harness\"");
    if (open == std::string::npos) return findings;
    open = dom.find('>', open);
    size_t close = dom.find("</pre>", open);
    if (open == std::string::npos || close == std::string::npos) return findings;
    for (const std::string& line : zv_test::lines(decodeEntities(dom.substr(open + 1, close - open - 1)))) {
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are dropped, and a repeated key keeps its last value.
        size_t equals = line.find('=');
        if (equals != std::string::npos) findings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return findings;
}

}  // namespace

std::string chromiumPath() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string candidate = dirs.substr(start, colon - start) + "/chromium";
        // An empty PATH entry has colon equal to start and is skipped; otherwise it would test
        // "/chromium" in the root directory.
        if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return "";
}

PageLoad loadPage(const std::string& file, const std::string& screenshot, int width, int height) {
    PageLoad load;
    std::string browser = chromiumPath();
    if (browser.empty()) {
        load.failure = "chromium is not installed";
        return load;
    }
    zv_test::TempDirectory profile("chromium");
    zv_test::ProcessRequest request;
    request.argv = {browser,
                    "--headless",
                    "--disable-gpu",
                    "--disable-quic",
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                    "--user-data-dir=" + profile.path(),
                    "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                    "--dump-dom"};
    // The sandbox refuses to start as root; as anyone else it stays on.
    if (geteuid() == 0) request.argv.push_back("--no-sandbox");
    if (!screenshot.empty()) request.argv.push_back("--screenshot=" + screenshot);
    request.argv.push_back("file://" + file);
    request.env = {"HOME=" + profile.path()};
    request.timeoutMs = 60000;
    zv_test::ProcessResult run = zv_test::runProcess(request);
    // A zero exit status is not enough: without a closing html tag the dump is empty or cut short.
    if (!run.exited || run.status != 0 || run.out.find("</html>") == std::string::npos) {
        load.failure = "chromium " + run.describe();
        return load;
    }
    // Filled in before the findings are checked, so a load that fails for lack of findings still
    // carries its DOM.
    load.dom = run.out;
    load.findings = parseFindings(run.out);
    if (load.findings.empty()) {
        load.failure = "the page left no harness findings";
        return load;
    }
    load.ok = true;
    return load;
}

std::vector<PageLoad> loadPages(const std::vector<PageRequest>& requests) {
    std::vector<PageLoad> loads(requests.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < requests.size(); ++i) {
        // The vector has its final size before the threads start and each thread writes only its
        // own slot, so no lock is needed. The index is captured by value because the loop goes on
        // changing it.
        threads.emplace_back([&, i] { loads[i] = loadPage(requests[i].file, requests[i].screenshot); });
    }
    for (std::thread& t : threads) t.join();
    return loads;
}

bool writeHarnessPage(const std::string& report, const std::vector<std::string>& scripts,
                      const std::string& out) {
    std::string page = zv_test::readText(report);
    size_t end = page.rfind("</body>");
    if (end == std::string::npos) return false;
    std::string harness = "<script>\n";
    for (const std::string& script : scripts) {
        std::string text = zv_test::readText(script);
        // Gives up before out is opened, so a script that reads as empty leaves an existing file
        // at out untouched.
        if (text.empty()) return false;
        // The scripts share one script element with nothing put between them, so a file should end
        // with a line break.
        harness += text;
    }
    harness += "</script>\n";
    page.insert(end, harness);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << page;
    return static_cast<bool>(file);
}

std::vector<std::string> listValue(const std::string& value) {
    std::vector<std::string> items;
    if (value.empty()) return items;
    // With n separators there are n + 1 items, empty ones included: "a | b" finds the bar at 1,
    // pushes "a", and goes on at 4 with "b".
    for (size_t start = 0;;) {
        size_t bar = value.find(" | ", start);
        items.push_back(value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 3;
    }
    return items;
}

}  // namespace zvreport_test
