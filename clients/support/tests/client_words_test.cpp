// The reference clients' option words: values of known words, which words count as unknown, and which
// client of a process speaks for the reference clients.
#include "client_words.h"

#include <gtest/gtest.h>

#include "zvapi.h"

namespace {

TEST(ClientWords, ValuesOfTheFirstMatchingWord) {
    char w0[] = "-zv_input=opts.txt";
    char w1[] = "-zv_with=coverage,threads,";  // the agent leaves the separator on the word
    char w2[] = "-zv_with=profiler";
    char w3[] = "-ZV_COVERAGE_PROBES=native";
    char* words[] = {w0, w1, w2, w3, nullptr};
    EXPECT_EQ(zvclient::wordValues(words, zvclient::kWithWord),
              (std::vector<std::string>{"coverage", "threads"}));
    EXPECT_EQ(zvclient::wordValue(words, zvclient::kCoverageProbesWord, "array"), "native")
        << "names ignore case";
    EXPECT_EQ(zvclient::wordValue(words, zvclient::kProfileMethodsWord, "bytecode"), "bytecode");
    EXPECT_EQ(zvclient::wordValue(words, zvclient::kWithWord, "none"), "none") << "two values are not one";
    EXPECT_TRUE(zvclient::wordValues(nullptr, zvclient::kWithWord).empty());
}

TEST(ClientWords, UnknownWordsAreTheOnesNoReferenceClientReads) {
    char w0[] = "-zv_functoin=profile,";
    char w1[] = "-zv_input=x";
    char w2[] = "-zv_with=threads";
    char w3[] = "-zv_withx=threads";  // a longer name is another word
    char w4[] = "stray";
    char* words[] = {w0, w1, w2, w3, w4, nullptr};
    EXPECT_EQ(zvclient::unknownWords(words),
              (std::vector<std::string>{"-zv_functoin=profile,", "-zv_withx=threads", "stray"}));
}

TEST(ClientWords, TheFirstReferenceClientOfAProcessSpeaks) {
    EXPECT_TRUE(zvclient::firstReferenceClient(0));
    client_dlls[0][ZVAPI_CLIENT_SLOT_NAME] = const_cast<char*>("minimal");
    client_dlls[1][ZVAPI_CLIENT_SLOT_NAME] = const_cast<char*>("coverage");
    EXPECT_TRUE(zvclient::firstReferenceClient(1)) << "a client of one's own does not count";
    EXPECT_FALSE(zvclient::firstReferenceClient(2)) << "coverage registered before it";
    client_dlls[0][ZVAPI_CLIENT_SLOT_NAME] = nullptr;
    client_dlls[1][ZVAPI_CLIENT_SLOT_NAME] = nullptr;
}

}  // namespace
