// The settings store. Its place is found once per process, so every case runs in a child whose
// LD_LIBRARY_PATH leads to a stand-in libzvutil.so in a temporary directory; the store is then the
// .registry beside that directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ut_machine.h"
#include "zv_test/child_process.h"
#include "zv_test/temp_directory.h"
#include "zv_test/text_file.h"

namespace {

class SettingsStore : public ::testing::Test {
  protected:
    zv_test::TempDirectory dir{"settings"};
    void SetUp() override { dir.writeFile("lib/libzvutil.so", ""); }
    std::string store() const { return dir / ".registry"; }
    // Runs body in a child that finds the store here.
    zv_test::ChildResult inChild(const std::function<int()>& body) {
        const std::string libraries = "/nonexistent:" + (dir / "lib");
        return zv_test::runInChild([&] {
            setenv("LD_LIBRARY_PATH", libraries.c_str(), 1);
            return body();
        });
    }
};

std::string get(int root, const char* key, const char* name, int size = 100, int exact = 0) {
    char buffer[200] = "untouched";
    return UT_GetRegistryValue(root, key, name, buffer, size, exact) ? std::string(buffer)
                                                                     : std::string("(none)");
}

TEST_F(SettingsStore, SettingTwiceLeavesOneLineWithTheSecondValue) {
    zv_test::expectClean(inChild([] {
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "x") == 1);
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "y") == 1);
        CHILD_CHECK(get(2, "K", "V") == "y");
        return 0;
    }));
    const std::string text = zv_test::readText(store());
    EXPECT_EQ(zv_test::lines(text).size(), 1u) << text;
    EXPECT_EQ(text.find("CURRENT_USER"), std::string::npos) << "the store is not plain text";
    EXPECT_EQ(text.size(), std::string("CURRENT_USER\\K\\V|y\n").size());
}

TEST_F(SettingsStore, OtherKeysSurviveAnUpdateEvenWhenTheirPathStartsTheSame) {
    zv_test::expectClean(inChild([] {
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "1") == 1);
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "VV", "2") == 1);
        CHILD_CHECK(UT_SetRegistryValue(2, "K2", nullptr, "3") == 1);
        CHILD_CHECK(UT_SetRegistryValue(1, "K", "V", "4") == 1);
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "5") == 1);
        CHILD_CHECK(UT_SetRegistryValue(2, "K", nullptr, "6") == 1);
        CHILD_CHECK(get(2, "K", "V") == "5");
        CHILD_CHECK(get(2, "K", "VV") == "2");
        CHILD_CHECK(get(2, "K2", nullptr) == "3");
        CHILD_CHECK(get(1, "K", "V") == "4");
        CHILD_CHECK(get(2, "K", nullptr) == "6");
        CHILD_CHECK(get(3, "K", "V") == "(none)");
        return 0;
    }));
    EXPECT_EQ(zv_test::lines(zv_test::readText(store())).size(), 5u);
}

TEST_F(SettingsStore, LookupsCopyWhatFitsAndTheExactFlagWantsTheWholeValue) {
    zv_test::expectClean(inChild([] {
        CHILD_CHECK(get(2, "K", "V") == "(none)");  // no store yet
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "abcdef") == 1);
        CHILD_CHECK(get(2, "K", "V", 4) == "abc");
        CHILD_CHECK(get(2, "K", "V", 4, 1) == "(none)");
        CHILD_CHECK(get(2, "K", "V", 7, 1) == "abcdef");
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "") == 1);
        CHILD_CHECK(get(2, "K", "V") == "(none)");  // an empty value counts as none
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "a|b") == 1);
        CHILD_CHECK(get(2, "K", "V") == "a|b");  // split at the first bar only
        return 0;
    }));
}

TEST_F(SettingsStore, SettingsThatCouldNotBeReadBackAreRefused) {
    zv_test::expectClean(inChild([] {
        CHILD_CHECK(UT_SetRegistryValue(4, "K", "V", "x") == 0);
        CHILD_CHECK(UT_SetRegistryValue(2, "K|L", "V", "x") == 0);
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "a\x03z") == 0);  // would be shifted to a line end
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", std::string(5000, 'v').c_str()) == 0);
        CHILD_CHECK(UT_SetRegistryValue(2, "K", "V", "\xc3\xa9t\xc3\xa9") == 1);  // UTF-8 text is fine
        CHILD_CHECK(get(2, "K", "V") == "\xc3\xa9t\xc3\xa9");
        return 0;
    }));
}

TEST_F(SettingsStore, DeletingAKeyPathRemovesItsLinesOnly) {
    zv_test::expectClean(inChild([] {
        CHILD_CHECK(RegDeleteValueEx("CURRENT_USER\\K") == 1);  // no store: nothing to do
        CHILD_CHECK(UT_SetRegistryValue(2, "K", nullptr, "1") == 1);
        CHILD_CHECK(UT_SetRegistryValue(2, "L", nullptr, "2") == 1);
        CHILD_CHECK(RegDeleteValueEx("CURRENT_USER\\K") == 1);
        char value[8];
        CHILD_CHECK(RegQueryValueEx("CURRENT_USER\\K", value, sizeof value, 0) == 0);
        CHILD_CHECK(RegQueryValueEx("CURRENT_USER\\L", value, sizeof value, 0) == 1);
        FILE* f = nullptr;
        CHILD_CHECK(OpenFakeRegistryFile(&f, "r") == 1);
        fclose(f);
        return 0;
    }));
}

TEST_F(SettingsStore, AStoreThatCannotBeRewrittenEndsTheProcess) {
    mkdir(store().c_str(), 0755);  // a directory in the store's place cannot be replaced by a file
    zv_test::ChildResult r = inChild([] {
        UT_SetRegistryValue(2, "K", "V", "x");
        return 0;
    });
    EXPECT_TRUE(r.exited && r.status == 1) << r.describe();
    EXPECT_EQ(r.err, "Error - can't create a file\n");
}

// Without LD_LIBRARY_PATH leading to it, the library's own place decides: the store is then beside
// the build's lib directory.
TEST(SettingsStorePlace, WithoutTheSearchPathTheLibrarysOwnDirectoryIsUsed) {
    const std::string library = ZVUTIL_LIBRARY_FILE;
    const std::string expected = library.substr(0, library.rfind('/')) + "/../.registry";
    struct stat st;
    if (stat(expected.c_str(), &st) == 0)
        GTEST_SKIP() << expected << " exists; it is not this test's to change";
    zv_test::ChildResult r = zv_test::runInChild([] {
        unsetenv("LD_LIBRARY_PATH");
        CHILD_CHECK(UT_SetRegistryValue(2, "ZorvakStoreTest", nullptr, "here") == 1);
        return 0;
    });
    const bool made = stat(expected.c_str(), &st) == 0;
    unlink(expected.c_str());
    zv_test::expectClean(r);
    EXPECT_TRUE(made) << expected;
}

}  // namespace
