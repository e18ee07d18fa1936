// Every class of the machine's jars (/usr/share/java), at its own version: instrumented by kodex
// instrument (entry, exit, lines), then loaded and linked under -Xverify:all without running static
// initialisers. Linking is where HotSpot verifies; a deliberately broken rewritten class shows that the
// verifier really runs there and not at loading.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_MethodInfo.h"
#include "jvm_run.h"
#include "offset_attributes_fixture.h"

namespace {

using namespace kodex_test;

const std::string kToolClassPath =
    std::string(KODEX_JVM17_DIR) + "/rec:" + std::string(KODEX_JVM17_DIR) + "/tools";

// The distinct jar files of a folder (links to the same file count once), in name order.
std::vector<fs::path> distinctJars(const fs::path& dir) {
    std::map<fs::path, fs::path> byTarget;
    if (!fs::is_directory(dir)) return {};
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".jar" || !fs::is_regular_file(e.path())) continue;
        fs::path target = fs::canonical(e.path());
        if (!byTarget.count(target)) byTarget[target] = target;
    }
    std::vector<fs::path> out;
    for (auto& j : byTarget) out.push_back(j.first);
    return out;
}

// "STATUS INDEX NAME[: why]" lines of LinkCheck, by "INDEX NAME".
std::map<std::string, std::string> linkResults(const std::string& mode, const std::vector<fs::path>& jars) {
    std::vector<std::string> arguments = {"LinkCheck", mode};
    for (const fs::path& j : jars) arguments.push_back(j.string());
    const zv_test::ProcessResult r = runJava({"-Xverify:all"}, kToolClassPath, arguments);
    EXPECT_TRUE(ranCleanly(r)) << r.describe();
    std::map<std::string, std::string> result;
    for (const std::string& l : lines(r.out)) {
        size_t a = l.find(' '), b = l.find(' ', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        size_t colon = l.find(':', b);
        result[l.substr(a + 1, (colon == std::string::npos ? l.size() : colon) - a - 1)] =
            l.substr(0, a) + (colon == std::string::npos ? "" : l.substr(colon));
    }
    return result;
}

// "skip: java.lang.NoClassDefFoundError" of "skip: java.lang.NoClassDefFoundError: some/Name".
std::string errorKind(const std::string& result) {
    return result.substr(0, result.find(':', result.find(':') + 1));
}

long summaryField(const std::string& summary, const std::string& field) {
    std::istringstream in(summary);
    for (std::string w; in >> w;)
        if (w == field && in >> w) return std::stol(w);
    return -1;
}

TEST(RealJars, EveryRewrittenClassLinksUnderTheVerifier) {
    std::vector<fs::path> jars = distinctJars("/usr/share/java");
    if (jars.empty()) GTEST_SKIP() << "no jars in /usr/share/java";
    fs::path work = fs::temp_directory_path() / ("kodex_jars_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    std::vector<fs::path> outJars;
    long classes = 0, instrumented = 0, unchanged = 0, methods = 0, skipped = 0;
    std::map<std::string, long> reasons;
    for (const fs::path& jar : jars) {
        fs::path out = work / jar.filename();
        const zv_test::ProcessResult tool = instrumentForRecorder(jar, out);
        ASSERT_TRUE(ranCleanly(tool)) << jar << ": " << tool.describe();
        const std::string& summary = tool.out;
        classes += summaryField(summary, "classes");
        instrumented += summaryField(summary, "instrumented");
        unchanged += summaryField(summary, "unchanged");
        methods += summaryField(summary, "methods");
        skipped += summaryField(summary, "skipped");
        for (const std::string& l : lines(tool.err)) ++reasons[l.substr(0, 120)];
        outJars.push_back(out);
    }
    std::map<std::string, std::string> before = linkResults("linkjars", jars);
    std::map<std::string, std::string> after = linkResults("linkjars", outJars);
    ASSERT_EQ(after.size(), before.size()) << "the same class entries on both sides";
    long verified = 0, missingDependency = 0;
    std::map<std::string, long> skipWhy;
    for (const auto& b : before) {
        auto a = after.find(b.first);
        ASSERT_NE(a, after.end()) << b.first;
        if (b.second == "ok") {
            EXPECT_EQ(a->second, "ok") << b.first;
            verified += a->second == "ok";
        } else {
            // Only a class the JDK cannot link even as shipped may fail, and then with the same kind of
            // error; which missing class the VM names first varies from run to run.
            EXPECT_EQ(b.second.rfind("skip", 0), 0u) << b.first << " " << b.second;
            EXPECT_EQ(errorKind(a->second), errorKind(b.second))
                << b.first << ": " << a->second << " / " << b.second;
            ++missingDependency;
            ++skipWhy[b.second.substr(0, 90)];
        }
    }
    std::cout << "jars " << jars.size() << ": classes " << classes << " rewritten " << instrumented
              << " unchanged " << unchanged << " (methods " << methods << ", left unchanged " << skipped
              << ")\n"
              << "linked under -Xverify:all: " << after.size() << " class entries, " << verified
              << " verified after rewriting, " << missingDependency
              << " not linkable before or after (dependency not installed)\n";
    for (auto& r : reasons) std::cout << "  tool: " << r.second << " x " << r.first << "\n";
    for (auto& s : skipWhy) std::cout << "  link: " << s.second << " x " << s.first << "\n";
    EXPECT_GT(classes, 1000);
    EXPECT_EQ(unchanged, 0) << "every class is rewritten";
    EXPECT_EQ(skipped, 0) << "every method is rewritten";
    EXPECT_GT(verified, 1000);
    EXPECT_LT(missingDependency * 20, static_cast<long>(after.size())) << "nearly every class links";
    if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

// A rewritten class whose first frame is moved by one byte loads (loading only checks the format) but
// fails to link with a VerifyError, while the class as rewritten links: linking ran the verifier.
TEST(RealJars, BrokenFrameIsRejectedWhenLinkedNotWhenLoaded) {
    fs::path work = fs::temp_directory_path() / ("kodex_broken_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "broken" / "fix");
    const zv_test::ProcessResult tool =
        instrumentForRecorder(fs::path(KODEX_JVM17_DIR) / "fix", work / "good");
    ASSERT_TRUE(ranCleanly(tool)) << tool.describe();
    Bytes bytes = readBytes(work / "good" / "fix" / "ModernLoops.class");
    {
        JB_ClassInfo cls(static_cast<long>(bytes.size()), reinterpret_cast<char*>(bytes.data()), false);
        JB_MethodInfo* m = cls.findMethod("halve");
        ASSERT_NE(m, nullptr);
        unsigned char* frames = nullptr;
        for (auto* n = m->getCode()->getCodeAttributes().getFirstNode(); n;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            JB_Attribute* a = static_cast<JB_Attribute*>(n->data);
            if (std::strcmp(a->getName(), "StackMapTable") == 0)
                frames = reinterpret_cast<unsigned char*>(a->getAttribute());
        }
        ASSERT_NE(frames, nullptr) << "the rewritten loop keeps its frame";
        ASSERT_GE(frames[1], 1) << "at least one frame";
        ASSERT_LT(frames[2], 63) << "a compact same frame: one more byte of delta still fits";
        ++frames[2];  // the frame's body aliases the class bytes
    }
    writeBytes(work / "broken" / "fix" / "ModernLoops.class", bytes);
    auto check = [&](const std::string& mode, const fs::path& dir) {
        const zv_test::ProcessResult r = runJava(
            {"-Xverify:all"}, kToolClassPath, {"LinkCheck", mode, dir.string()}, "", "0 fix.ModernLoops\n");
        EXPECT_TRUE(ranCleanly(r)) << r.describe();
        return r.out;
    };
    EXPECT_EQ(check("link", work / "good"), "ok 0 fix.ModernLoops\n");
    EXPECT_EQ(check("load", work / "broken"), "ok 0 fix.ModernLoops\n");
    std::string linked = check("link", work / "broken");
    EXPECT_EQ(linked.rfind("bad 0 fix.ModernLoops: java.lang.VerifyError", 0), 0u) << linked;
    if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

}  // namespace
