// Source lookup under --src: a class's file in its package folder, line ends of either kind, and
// names from the snapshot that would lead out of the folder never joined to it.
#include "source_folder.h"

#include <gtest/gtest.h>

#include "zv_test/temp_directory.h"

namespace {

using Lines = std::vector<std::string>;

// The first file mixes both line ends: a CR LF, then an LF, then an LF on an empty line, then a
// last line with no end at all, which must still count.
TEST(SourceFolder, ReadsTheFileOfAPackageWithEitherLineEnd) {
    zv_test::TempDirectory dir("src");
    ASSERT_TRUE(dir.writeFile("src/com/example/Shop.java", "package com.example;\r\nclass Shop {}\n\n}"));
    ASSERT_TRUE(dir.writeFile("src/Main.java", "class Main {}\n"));
    zvreport::SourceFolder folder(dir / "src");
    Lines lines;
    ASSERT_TRUE(folder.read("com.example", "Shop.java", &lines));
    EXPECT_EQ(lines, (Lines{"package com.example;", "class Shop {}", "", "}"}));
    ASSERT_TRUE(folder.read("", "Main.java", &lines));
    EXPECT_EQ(lines, (Lines{"class Main {}"})) << "a final line end starts no further line";
    EXPECT_FALSE(folder.read("com.example", "Missing.java", &lines));
    // src/com/example exists by now as the parent of Shop.java, so this read finds something under
    // the name and has to fail because it is a directory.
    EXPECT_FALSE(folder.read("com", "example", &lines)) << "a folder is not a source file";
}

TEST(SourceFolder, NamesThatLeaveTheFolderAreNeverLookedUp) {
    zv_test::TempDirectory dir("src");
    // The file really exists one level above the folder, so a lookup that escaped would succeed
    // and show up here instead of failing for want of a file.
    ASSERT_TRUE(dir.writeFile("secret.java", "outside"));
    ASSERT_TRUE(dir.writeFile("src/a/x.java", "inside"));
    zvreport::SourceFolder folder(dir / "src");
    const struct {
        const char* package;
        const char* file;
    } kCases[] = {
        {"", "../secret.java"},
        {"..", "secret.java"},
        {"a...", "secret.java"},
        {"a..", "x.java"},
        {".a", "x.java"},
        {"a", ".."},
        {"a", ""},
        {"a", "/etc/passwd"},
    };
    Lines lines;
    for (const auto& c : kCases) {
        // An empty path is how pathOf refuses, and read has to refuse the same pair by itself.
        EXPECT_EQ(folder.pathOf(c.package, c.file), "") << c.package << " " << c.file;
        EXPECT_FALSE(folder.read(c.package, c.file, &lines)) << c.package << " " << c.file;
    }
    // A plain name must still resolve, or a folder that refused everything would pass the loop
    // above.
    EXPECT_EQ(folder.pathOf("a", "x.java"), dir / "src/a/x.java");
    EXPECT_EQ(zvreport::SourceFolder("").pathOf("a", "x.java"), "") << "no --src, no lookup";
}

}  // namespace
