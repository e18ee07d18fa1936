// The viewer's copies of the program's snapshots: named by the viewer in arrival order without ever
// replacing a file, and nothing copied from a name that is no snapshot file, however it is made.
#include "snapshot_store.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "zv_test/child_process.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

// Gives 64 bytes: the four magic bytes and 60 of the fill. With littleEndian the magic is written
// in reverse byte order, which the store must take as well. Different fills let a test tell which
// source a stored copy came from.
std::string snapshotBytes(char fill, bool littleEndian = false) {
    std::string bytes = littleEndian ? "\xFE\x6D\xBE\xCA" : "\xCA\xBE\x6D\xFE";
    return bytes + std::string(60, fill);
}

// Lists all names but "." and "..", hidden ones included, so a copy left behind under its hidden
// working name would show up in the comparisons below.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    // The test of d comes first, so readdir is not called on a folder that could not be opened;
    // the result is then an empty set.
    for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    if (d != nullptr) closedir(d);
    return names;
}

// The number runs on across the three extensions. The third copy would be snapshot-003.zvc, but
// that name is taken by the older file, so the store moves on to 004 and the next copy gets 005.
TEST(SnapshotStore, CopiesInArrivalOrderUnderItsOwnNamesAndNeverReplaces) {
    zv_test::TempDirectory dir("store");
    ASSERT_TRUE(dir.writeFile("program/a.zvp", snapshotBytes('a')));
    ASSERT_TRUE(dir.writeFile("program/b.zvh", snapshotBytes('b', true)));
    ASSERT_TRUE(dir.writeFile("program/c.zvc", snapshotBytes('c')));
    // This must have the extension of the third source copied, since the name only collides when
    // number and extension both match.
    ASSERT_TRUE(dir.writeFile("out/deep/snapshot-003.zvc", "an older file"));
    SnapshotStore store;
    std::string why;
    ASSERT_TRUE(store.open(dir / "out/deep", &why)) << why;
    EXPECT_EQ(store.store(dir / "program/a.zvp", &why), dir / "out/deep/snapshot-001.zvp") << why;
    EXPECT_EQ(store.store(dir / "program/b.zvh", &why), dir / "out/deep/snapshot-002.zvh") << why;
    EXPECT_EQ(store.store(dir / "program/c.zvc", &why), dir / "out/deep/snapshot-004.zvc") << why;
    // A source stored before is copied again under a new number; the store does not look for
    // duplicates.
    EXPECT_EQ(store.store(dir / "program/a.zvp", &why), dir / "out/deep/snapshot-005.zvp")
        << "again: a new copy";
    EXPECT_EQ(zv_test::readText(dir / "out/deep/snapshot-003.zvc"), "an older file");
    EXPECT_EQ(zv_test::readText(dir / "out/deep/snapshot-002.zvh"), snapshotBytes('b', true));
    EXPECT_EQ(zv_test::readText(dir / "out/deep/snapshot-005.zvp"), snapshotBytes('a'));
    // The exact set also shows that no hidden working name outlived the copies.
    EXPECT_EQ(entries(dir / "out/deep"),
              (std::set<std::string>{"snapshot-001.zvp", "snapshot-002.zvh", "snapshot-003.zvc",
                                     "snapshot-004.zvc", "snapshot-005.zvp"}));
}

// One refused name. The function gets the case's own fresh folder, so it can put a file, a folder
// or a link there before it returns the name; why is only a part of the expected reason.
struct RefusedCase {
    const char* what;
    std::function<std::string(const zv_test::TempDirectory&)> make;  // makes the source, gives the name
    const char* why;
};

// Each case is made to fail at one particular check, and the reason is compared so that a refusal
// for some other cause does not pass. The zero-byte name is built with an explicit length of 7,
// since a plain literal would end at the zero.
TEST(SnapshotStore, RefusesEveryNameThatIsNoSnapshotFile) {
    const RefusedCase cases[] = {
        {"empty", [](const auto&) { return std::string(); }, "the name is empty"},
        {"relative",
         [](const auto& d) {
             d.writeFile("r.zvp", snapshotBytes('r'));
             return std::string("r.zvp");
         },
         "not absolute"},
        {"climbing", [](const auto&) { return std::string("../../r.zvp"); }, "not absolute"},
        {"zero byte", [](const auto& d) { return d / std::string("a\0b.zvp", 7); }, "zero byte"},
        {"too long", [](const auto&) { return "/" + std::string(5000, 'x') + ".zvp"; }, "longer than a path"},
        {"other extension",
         [](const auto& d) {
             // The contents would pass as a snapshot, so only the extension can be the cause of
             // the refusal.
             d.writeFile("s.zvt", snapshotBytes('s'));
             return d / "s.zvt";
         },
         "does not end in .zvp, .zvh or .zvc"},
        {"bare extension", [](const auto& d) { return d / ".zvp"; }, "does not end in"},
        {"missing", [](const auto& d) { return d / "missing.zvp"; }, "cannot open it"},
        {"folder",
         [](const auto& d) {
             d.makeDirectories("f.zvh");
             return d / "f.zvh";
         },
         "not a regular file"},
        {"link to a device",
         [](const auto& d) {
             // The link has a good extension, so the type must be judged on what it leads to.
             // Reading /dev/zero has no end, and a copy of it would not finish.
             symlink("/dev/zero", (d / "z.zvp").c_str());
             return d / "z.zvp";
         },
         "not a regular file"},
        {"short",
         [](const auto& d) {
             // Just the four magic bytes: the magic is right, so the length has to be checked by
             // itself.
             d.writeFile("short.zvp", "\xCA\xBE\x6D\xFE");
             return d / "short.zvp";
         },
         "too short"},
        {"no magic",
         [](const auto& d) {
             // As long as the files that are accepted, 64 bytes, so that the length check passes
             // and the magic is what fails.
             d.writeFile("text.zvp", std::string(64, 't'));
             return d / "text.zvp";
         },
         "does not begin with the snapshot magic"},
    };
    // Folder and store are new for each case, so whatever is found in the folder afterwards was
    // left by this case alone.
    for (const RefusedCase& c : cases) {
        zv_test::TempDirectory dir("store-refused");
        SnapshotStore store;
        std::string why;
        ASSERT_TRUE(store.open(dir / "out", &why)) << why;
        std::string name = c.make(dir);
        EXPECT_EQ(store.store(name, &why), "") << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(entries(dir / "out").empty()) << c.what << ": nothing is left in the folder";
    }
}

// Nothing here opens the pipe for writing, so a blocking open would not return. The work is done
// in a child process to keep such a wait out of the test program.
TEST(SnapshotStore, APipeUnderASnapshotNameIsRefusedWithoutWaiting) {
    // Opening a pipe for reading blocks until a writer comes; the store must not.
    zv_test::ChildResult r = zv_test::runInChild(
        [] {
            zv_test::TempDirectory dir("store-pipe");
            CHILD_CHECK(mkfifo((dir / "pipe.zvp").c_str(), 0600) == 0);
            SnapshotStore store;
            std::string why;
            CHILD_CHECK(store.open(dir / "out", &why));
            CHILD_CHECK(store.store(dir / "pipe.zvp", &why).empty());
            // The reason matters here: an empty result alone would also come from a pipe that
            // could not be found.
            CHILD_CHECK(why.find("not a regular file") != std::string::npos);
            return 0;
        },
        5);
    zv_test::expectClean(r);
}

TEST(SnapshotStore, TheFolderIsMadeOrRefusedClearly) {
    zv_test::TempDirectory dir("store-folder");
    ASSERT_TRUE(dir.writeFile("file", "x"));
    std::string why;
    SnapshotStore inFile;
    // A regular file stands where the parent folder should be, so the path cannot be made; the
    // reason must name the full path that was asked for.
    EXPECT_FALSE(inFile.open(dir / "file/out", &why));
    EXPECT_NE(why.find(dir / "file/out"), std::string::npos) << why;
    SnapshotStore relative;
    // The relative path below is resolved against the current directory, so the test moves into
    // its own folder first. Neither a nor a/b exists yet, and open has to make both before c.
    zv_test::CurrentDirectory here(dir.path());
    EXPECT_TRUE(relative.open("a/b/c", &why)) << why;
    struct stat made;
    EXPECT_EQ(stat((dir / "a/b/c").c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
}

}  // namespace
