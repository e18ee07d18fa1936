// The corpus: classes of the machine's jars, turned into version-49 classes where their constants
// allow it, instrumented by kodex instrument and linked under -Xverify:all. Every class that links
// before instrumentation must still link after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "class_downgrade.h"
#include "zv_test/java_run.h"
#include "zv_test/process_run.h"
#include "zv_test/text_file.h"

namespace fs = std::filesystem;

namespace {

// File names looked up in /usr/share/java. A jar that is not installed is skipped, so the list may
// name more than a machine has, as long as the rest still gives more than 200 classes that link.
const char* const kJars[] = {"atinject-jsr330-api-1.0.jar", "commons-cli-1.5.0.jar", "commons-io-2.11.0.jar",
                             "commons-lang3-3.12.0.jar"};

// In milliseconds, for each process; link() divides by 1000 because JavaCommand takes seconds.
const int kLimitMs = 240000;

std::string readAll(const fs::path& p) {
    return zv_test::readText(p.string());
}

// A zero status counts only together with the exited flag.
bool ranCleanly(const zv_test::ProcessResult& r) {
    return r.exited && r.status == 0;
}

// Class names of a tree of class files, in binary form.
std::vector<std::string> classNames(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.path().extension() != ".class") continue;
        // For example root/org/a/B.class becomes org/a/B here and org.a.B after the loop below.
        std::string rel = fs::relative(e.path(), root).replace_extension("").string();
        // The test looks at the whole relative path, so a class below a directory with a hyphen in
        // its name is skipped too.
        if (rel.find('-') != std::string::npos) continue;  // module-info, package-info
        for (char& c : rel)
            if (c == '/') c = '.';
        names.push_back(rel);
    }
    return names;
}

// Rewrites every class as version 49 without frames; a class whose constants need a newer version is
// removed (it cannot be a version-49 class at all).
void downgradeOrDrop(const fs::path& root) {
    // The paths are collected first because the second loop deletes files, and whether a running
    // directory iterator notices such changes is unspecified.
    std::vector<fs::path> classes;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".class") classes.push_back(e.path());
    for (const fs::path& p : classes) {
        std::string s = readAll(p);
        std::vector<uint8_t> bytes(s.begin(), s.end());
        try {
            // The conversion finishes before the file is opened for truncation, so when it throws
            // the file is still whole and is simply removed.
            std::vector<uint8_t> out = kodex_test::ClassDowngrade(bytes).run();
            std::ofstream(p, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        } catch (const std::exception&) {
            fs::remove(p);
        }
    }
}

// The Linker's verdict for every named class (its names on standard input), on the class path.
std::map<std::string, std::string> link(const std::string& classpath, const std::string& names) {
    std::map<std::string, std::string> result;
    zv_test::JavaCommand java;
    java.java = KODEX_JAVA;
    java.jvmFlags = {"-Xverify:all"};
    java.classPath = classpath + ":" + KODEX_JVM_DIR + "/tools";
    java.arguments = {"Linker"};
    java.input = names;
    java.timeoutSeconds = kLimitMs / 1000;
    const zv_test::ProcessResult r = zv_test::runJava(java);
    EXPECT_TRUE(ranCleanly(r)) << r.describe();
    std::istringstream in(r.out);
    // A line is a verdict, a space, the name and perhaps a colon with details. "ok a.B" gives a.B
    // the value "ok", and "fail a.B: why" gives it "fail: why". Lines without a space are ignored.
    for (std::string line; std::getline(in, line);) {
        size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string rest = line.substr(space + 1);
        std::string name = rest.substr(0, rest.find(':'));
        result[name] = line.substr(0, space) + (rest.size() > name.size() ? rest.substr(name.size()) : "");
    }
    return result;
}

TEST(InstrumentCorpus, EveryClassThatLinksStillLinksAfterInstrumentation) {
    // The process id keeps parallel runs apart, and the removal clears what an earlier process
    // with the same id may have left.
    fs::path work = fs::temp_directory_path() / ("kodex_corpus_" + std::to_string(::getpid()));
    fs::remove_all(work);
    std::string baseCp, outCp;
    std::vector<std::string> names;
    long instrumented = 0;
    for (const char* jar : kJars) {
        fs::path src = fs::path("/usr/share/java") / jar;
        if (!fs::exists(src)) continue;
        fs::path base = work / "base" / jar;
        fs::create_directories(base);
        zv_test::ProcessRequest unpack;
        unpack.argv = {KODEX_JAR, "xf", src.string()};
        unpack.workingDirectory = base.string();
        unpack.timeoutMs = kLimitMs;
        const zv_test::ProcessResult unpacked = zv_test::runProcess(unpack);
        ASSERT_TRUE(ranCleanly(unpacked)) << unpacked.describe();
        // In a multi-release jar META-INF holds further copies of classes for newer Java versions,
        // whose paths do not match their class names.
        fs::remove_all(base / "META-INF");
        downgradeOrDrop(base);
        // Names are taken after the downgrade, so classes dropped there are not asked for.
        for (const std::string& n : classNames(base)) names.push_back(n);
        fs::path out = work / "out" / jar;
        const zv_test::ProcessResult tool = zv_test::runProcess(
            {KODEX_TOOL, "instrument", "--entry", "rec.Recorder.enter:(Ljava/lang/String;)V", "--exit",
             "rec.Recorder.exit:(Ljava/lang/String;)V", "--line", "rec.Recorder.line:(I)V", base.string(),
             out.string()},
            kLimitMs);
        ASSERT_TRUE(ranCleanly(tool)) << tool.describe();
        std::istringstream summary(tool.out);
        std::string word;
        long count = 0;
        // Picks the number behind the word "instrumented" in the tool's summary: "instrumented 12
        // unchanged 0" adds 12.
        while (summary >> word)
            if (word == "instrumented") summary >> count;
        instrumented += count;
        baseCp += (baseCp.empty() ? "" : ":") + base.string();
        outCp += (outCp.empty() ? "" : ":") + out.string();
    }
    ASSERT_FALSE(names.empty()) << "no corpus jar on this machine";
    std::string all;
    for (const std::string& n : names) all += n + "\n";
    // Both runs get the same names, which makes the two maps comparable by key. Only the second
    // class path has the rec directory, because the inserted calls refer to rec.Recorder.
    std::map<std::string, std::string> before = link(baseCp, all);
    std::map<std::string, std::string> after = link(outCp + ":" + KODEX_JVM_DIR + "/rec", all);
    long linked = 0;
    for (const auto& b : before) {
        // Classes that do not link beforehand, for instance because a library they refer to is
        // absent, say nothing about the instrumentation and are passed over. The prefix test
        // accepts details after "ok", while the verdict afterwards must be exactly "ok".
        if (b.second.rfind("ok", 0) != 0) continue;
        ++linked;
        auto a = after.find(b.first);
        ASSERT_NE(a, after.end()) << b.first;
        EXPECT_EQ(a->second, "ok") << b.first << " verified before instrumentation";
    }
    EXPECT_GT(linked, 200) << "the corpus must be large enough to mean something";
    EXPECT_GE(instrumented, linked) << "the linked classes must be instrumented ones, not copies";
    std::cout << "corpus: " << names.size() << " classes, " << linked << " verified before and after\n";
    // After a failure the work tree stays on disk; a failed ASSERT returns before this line and
    // keeps it as well.
    if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

}  // namespace
