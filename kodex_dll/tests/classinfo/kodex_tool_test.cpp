// The kodex program as people run it: its output lines and exit statuses over the corpus, a jar of it
// and a directory holding one broken class.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "class_file_builder.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun kodex(const std::string& args) {
    const std::string command = std::string("'") + KODEX_TOOL + "' " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ToolRun r{-1, ""};
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::string lastLine(const std::string& s) {
    const size_t end = s.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const size_t start = s.rfind('\n', end);
    return s.substr(start == std::string::npos ? 0 : start + 1,
                    end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A scratch directory with a valid class and one that has a trailing byte.
fs::path brokenDirectory() {
    const fs::path dir = fs::temp_directory_path() / ("kodex_tool_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    Bytes good = readClassFile(std::string(KODEX_CORPUS_DIR) + "/Walker.class");
    Bytes bad = good;
    bad.push_back(0);
    std::ofstream(dir / "Good.class", std::ios::binary)
        .write(reinterpret_cast<char*>(good.data()), good.size());
    std::ofstream(dir / "Bad.class", std::ios::binary).write(reinterpret_cast<char*>(bad.data()), bad.size());
    return dir;
}

TEST(KodexTool, RoundtripCountsTheCorpusAndSucceeds) {
    const ToolRun r = kodex(std::string("roundtrip '") + KODEX_CORPUS_DIR + "'");
    EXPECT_EQ(r.status, 0);
    // Six classes, the one with invokedynamic among them; javac's attribute order needs no move
    // except where SourceFile is not first.
    const std::string summary = lastLine(r.out);
    EXPECT_EQ(summary.rfind("classes 6 identical ", 0), 0u) << summary;
    EXPECT_NE(summary.find(" differ 0 rejected 0"), std::string::npos) << summary;
}

TEST(KodexTool, JarGivesTheSameCountsAsItsDirectory) {
    const ToolRun dir = kodex(std::string("roundtrip '") + KODEX_CORPUS_DIR + "'");
    const ToolRun jar = kodex(std::string("roundtrip '") + KODEX_CORPUS_JAR + "'");
    EXPECT_EQ(jar.status, 0);
    EXPECT_EQ(lastLine(jar.out), lastLine(dir.out));
}

TEST(KodexTool, CheckNamesTheRejectedClassAndFails) {
    const fs::path dir = brokenDirectory();
    const ToolRun r = kodex("check '" + dir.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find((dir / "Bad.class").string() + ": "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Good.class"), std::string::npos) << r.out;
    EXPECT_EQ(lastLine(r.out), "classes 2 valid 1 rejected 1");
    const ToolRun good = kodex("check '" + (dir / "Good.class").string() + "'");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(lastLine(good.out), "classes 1 valid 1 rejected 0");
    // A rejected class is not a difference: roundtrip still succeeds.
    const ToolRun rt = kodex("roundtrip '" + dir.string() + "'");
    EXPECT_EQ(rt.status, 0);
    EXPECT_EQ(lastLine(rt.out), "classes 2 identical 1 reordered 0 differ 0 rejected 1");
    fs::remove_all(dir);
}

TEST(KodexTool, PrintShowsTheLibrarysView) {
    const ToolRun r = kodex(std::string("print '") + KODEX_CORPUS_DIR + "/Walker.class'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("public interface abstract corpus/Walker extends java/lang/Object {\n", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("\tpublic abstract walk [(JD)V]\n"), std::string::npos) << r.out;
}

TEST(KodexTool, UnknownCommandOrMissingPathIsAUsageError) {
    EXPECT_EQ(kodex("frobnicate x").status, 2);
    EXPECT_EQ(kodex("check").status, 2);
    EXPECT_EQ(kodex("check /nonexistent/path.class").status, 1);
}

}  // namespace
