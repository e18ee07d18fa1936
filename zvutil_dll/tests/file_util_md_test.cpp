// The container's platform layer: descriptors, plain I/O on the standard streams, copying.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "snapshot_bytes.h"
#include "ut_error.h"
#include "ut_snapshot.h"
#include "zv_test/child_process.h"
#include "zv_test/temp_directory.h"

namespace {

// A process that closed its standard streams must not get its files on descriptors 0 to 2, which the
// plain I/O treats as streams to be left alone (writes there would be lost without a word).
TEST(FilePlatform, FilesNeverLandOnTheStandardStreamDescriptors) {
    zv_test::TempDirectory dir("md");
    dir.writeFile("f", "hello");
    const std::string path = dir / "f";
    // The closing of descriptor 0 happens in a child process, so the test program keeps its own
    // standard input.
    zv_test::ChildResult r = zv_test::runInChild([&] {
        close(0);
        // The system hands out the lowest free descriptor, which is 0 after the close, so the
        // result is above 2 only if the library moves the file up.
        const int fd = UT_OpenFile_md(path.c_str());
        CHILD_CHECK(fd > 2);
        CHILD_CHECK(UT_PositionFile_md(fd, 1) == 1);
        // Two bytes written at offset 1 turn hello into hELlo, which the parent reads back to
        // prove that the write reached the file.
        CHILD_CHECK(UT_WriteFile_md(fd, "EL", 2) == 1);
        CHILD_CHECK(UT_CloseFile_md(fd) == 1);
        // Descriptor 0 is still free at this point, so opening the lock file has to avoid it as
        // well.
        UT_FileHandle* h = RealLockFile((path + ".lock").c_str());
        CHILD_CHECK(h != nullptr && h->fd > 2);
        CHILD_CHECK(UT_RealCloseFile(h, 0) == 1);
        return 0;
    });
    zv_test::expectClean(r);
    EXPECT_EQ(zv_test::readText(path), "hELlo");
}

TEST(FilePlatform, PlainIoReportsShortReadsAndBadDescriptors) {
    zv_test::TempDirectory dir("md");
    dir.writeFile("f", "abc");
    const int fd = UT_OpenFile_md((dir / "f").c_str());
    ASSERT_GT(fd, 2);
    char buffer[8];
    EXPECT_EQ(UT_ReadFile_md(fd, buffer, 3), 1);
    // Going back to offset 1 leaves two of the three bytes. A request for five then counts as a
    // failure, not as a partial success.
    EXPECT_EQ(UT_PositionFile_md(fd, 1), 1);
    EXPECT_EQ(UT_ReadFile_md(fd, buffer, 5), 0) << "the file ends first";
    EXPECT_EQ(std::string(UT_ErrorMessage()).rfind("Read failed::", 0), 0u) << UT_ErrorMessage();
    UT_CloseFile_md(fd);
    EXPECT_EQ(UT_ReadFile_md(-1, buffer, 1), 0);
    EXPECT_STREQ(UT_ErrorMessage(), "Invalid file handle::Bad file descriptor");
    // The answer is 1 although nothing is written, so a caller cannot learn from it that a
    // standard stream was passed by mistake.
    EXPECT_EQ(UT_WriteFile_md(1, "ignored", 7), 1) << "the standard streams are left alone";
    EXPECT_EQ(UT_OpenFile_md((dir / "none").c_str()), -1);
    EXPECT_STREQ(UT_ErrorMessage(), "Could not open file::No such file or directory");
}

TEST(FilePlatform, PathsHaveTheirBackslashesTurnedIntoSlashes) {
    zv_test::TempDirectory dir("md");
    dir.writeFile("sub/f", "x");
    // A backslash is an ordinary character in a Linux file name, so without the conversion the
    // open would look for one file named sub\f and fail.
    std::string path = dir / "sub\\f";
    const int fd = UT_OpenFile_md(path.c_str());
    EXPECT_GT(fd, 2);
    UT_CloseFile_md(fd);
}

TEST(FilePlatform, CopyMakesAnIdenticalFileAndReplacesAnOlderOne) {
    zv_test::TempDirectory dir("md");
    Bytes content(100000);
    // The low byte of i * 31 changes from each byte to the next (0, 31, 62, and 279 - 256 = 23 at
    // index 9), so shifted or missing bytes break the comparison.
    for (size_t i = 0; i < content.size(); ++i) content[i] = (unsigned char)(i * 31);
    writeBytes(dir / "in", content);
    // The older file is twice as long as the new content; if it were not truncated, 100000 bytes
    // of z would remain at the end.
    dir.writeFile("out", std::string(200000, 'z'));
    ASSERT_EQ(UT_Copy((dir / "in").c_str(), (dir / "out").c_str()), 1) << UT_ErrorMessage();
    EXPECT_EQ(readBytes(dir / "out"), content);
    // An empty input is a success and leaves an empty output, distinct from the missing input
    // below, which answers 0.
    writeBytes(dir / "empty", {});
    EXPECT_EQ(UT_Copy((dir / "empty").c_str(), (dir / "out").c_str()), 1);
    EXPECT_EQ(readBytes(dir / "out").size(), 0u);
    EXPECT_EQ(UT_Copy((dir / "none").c_str(), (dir / "out").c_str()), 0);
    EXPECT_STREQ(UT_ErrorMessage(), "Unable to open copy input file::No such file or directory");
}

}  // namespace
