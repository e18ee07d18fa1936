#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ut_error.h"
#include "ut_library.h"
#include "zv_test/temp_directory.h"

using zv_test::ScopedEnv;

namespace {

// Loads the probe in a child so the test process keeps no library state; the child reports on stderr.
void loadProbeAndExit() {
    void* handle = UT_LoadLibrary("zvutil_probe");
    if (handle == nullptr) {
        fprintf(stderr, "load failed: %s\n", UT_ErrorMessage());
        exit(2);
    }
    auto answer = reinterpret_cast<int (*)()>(UT_GetFunction(handle, "zvutil_probe_answer"));
    void* missing = UT_GetFunction(handle, "zvutil_probe_nothing");
    fprintf(stderr, "answer %d, missing %s\n", answer ? answer() : -1, missing ? "found" : "null");
    UT_UnloadLibrary(handle);
    exit(0);
}

// The child is a fresh run of this program with the probe's directory on the loader's path: it
// lies beside libzvutil, but under the sanitizers the loader's caller is their runtime, not
// libzvutil, so libzvutil's own run path is not searched.
TEST(LibraryLoaderDeathTest, LoadsLibNameSoLazilyAndFindsItsFunctions) {
    const char* old = getenv("LD_LIBRARY_PATH");
    std::string path = std::string(ZVUTIL_PROBE_DIR) + (old ? std::string(":") + old : "");
    ScopedEnv env("LD_LIBRARY_PATH", path);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadProbeAndExit(), ::testing::ExitedWithCode(0), "answer 42, missing null\n");
}

TEST(LibraryLoader, MissingLibraryFailsWithTheFullFileName) {
    EXPECT_EQ(UT_LoadLibrary("zv_no_such_library"), nullptr);
    const char* prefix = "Loading of library libzv_no_such_library.so failed::";
    EXPECT_EQ(strncmp(UT_ErrorMessage(), prefix, strlen(prefix)), 0) << UT_ErrorMessage();
    EXPECT_NE(strstr(UT_ErrorMessage(), "libzv_no_such_library.so"), nullptr);
    EXPECT_GT(strlen(UT_ErrorMessage()), strlen(prefix)) << "the loader's reason follows";
}

TEST(LibraryLoader, NullArgumentsAreRefused) {
    EXPECT_EQ(UT_LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(UT_GetFunction(nullptr, "x"), nullptr);
    UT_UnloadLibrary(nullptr);
}

}  // namespace
