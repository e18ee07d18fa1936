// A flame graph of 100,000 nodes in headless Chromium: the page loads, draws, zooms and searches
// within what a person waits for, and draws a bounded number of frames however big the tree is.
// The measured times are printed and kept as test properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "flame_graph_report.h"
#include "headless_browser.h"

namespace {

using zvreport::ProfileFrame;
using zvreport::ProfileModel;
using zvreport::ProfileThread;

constexpr int kNodes = 100000;
constexpr int kThreads = 4;
const char kSearchTerm[] = "class7.";

std::string methodName(int k) {
    return "com.example.p" + std::to_string(k % 20) + ".Class" + std::to_string(k % 100) + ".m" +
           std::to_string(k) + "(int, java.lang.String)";
}

// Random recursive trees (each node's parent drawn from the nodes before it): depth grows with the
// logarithm of the size, fan-out is uneven, as in real call trees.
ProfileModel largeModel() {
    ProfileModel model;
    model.title = "large.zvp";
    model.ticksPerSecond = 2.5e9;
    std::mt19937 random(20240601);
    for (int t = 0; t < kThreads; ++t) {
        ProfileThread thread;
        ProfileFrame root;
        root.name = "thread-" + std::to_string(t);
        thread.frames.push_back(root);
        int count =
            (t == kThreads - 1 ? kNodes - (kThreads - 1) * (kNodes / kThreads) : kNodes / kThreads) - 1;
        for (int i = 1; i <= count; ++i) {
            ProfileFrame frame;
            frame.parent = static_cast<uint32_t>(random() % static_cast<uint32_t>(i));
            frame.name = methodName(static_cast<int>(random() % 3000));
            frame.calls = 1 + random() % 100;
            frame.selfTime = random() % 100000;
            thread.frames.push_back(frame);
        }
        for (size_t i = thread.frames.size(); i-- > 0;) {
            ProfileFrame& f = thread.frames[i];
            f.totalTime += f.selfTime;
            if (i > 0) thread.frames[f.parent].totalTime += f.totalTime;
        }
        model.threads.push_back(thread);
    }
    return model;
}

size_t countMatches(const ProfileModel& model, const std::string& term) {
    size_t count = 0;
    for (const ProfileThread& thread : model.threads) {
        for (const ProfileFrame& frame : thread.frames) {
            std::string lower = frame.name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (lower.find(term) != std::string::npos) ++count;
        }
    }
    return count;
}

TEST(FlameGraphScale, HundredThousandNodesLoadDrawAndSearchQuickly) {
    if (zvreport_test::chromiumPath().empty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    ProfileModel model = largeModel();
    std::string dir = ZV_REPORT_ARTIFACTS;
    std::string report = dir + "/flame_graph_large.html", page = dir + "/flame_graph_large_harness.html";
    std::string error;
    ASSERT_TRUE(zvreport::writeFlameGraphReport(model, report, &error)) << error;
    ASSERT_TRUE(zvreport_test::writeHarnessPage(
        report, {ZV_REPORT_HARNESS "/harness.js", ZV_REPORT_HARNESS "/flame_graph_scale_harness.js"}, page));
    zvreport_test::PageLoad load = zvreport_test::loadPage(page, dir + "/flame_graph_large.png");
    ASSERT_TRUE(load.ok) << load.failure;
    auto& found = load.findings;
    ASSERT_EQ(found["error"], "");

    for (const char* key : {"loadMs", "redrawMs", "zoomMs", "zoomOutMs", "searchMs", "clearMs", "frames"}) {
        std::cout << "flame graph, " << kNodes << " nodes: " << key << " = " << found[key] << "\n";
        RecordProperty(key, found[key]);
    }
    size_t frames = std::stoul(found["frames"]);
    EXPECT_GT(frames, 100u);
    EXPECT_LT(frames, 20000u) << "frames narrower than a pixel must be merged";
    EXPECT_GE(std::stod(found["narrowest"]), 1.0);
    EXPECT_GT(std::stoul(found["others"]), 0u);

    size_t matches = countMatches(model, kSearchTerm);
    ASSERT_GT(matches, 100u);
    EXPECT_EQ(found["search.info"].substr(0, found["search.info"].find(' ')), std::to_string(matches))
        << "the search covers every node, drawn or merged: " << found["search.info"];
    EXPECT_GT(std::stoul(found["search.marked"]), 0u);

    // What a person accepts: the page within a few seconds, every interaction well under one.
    EXPECT_LT(std::stod(found["loadMs"]), 5000);
    for (const char* key : {"redrawMs", "zoomMs", "zoomOutMs", "searchMs", "clearMs"}) {
        EXPECT_LT(std::stod(found[key]), 1000) << key;
    }
}

}  // namespace
