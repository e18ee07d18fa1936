// Loader threads rewrite classes for coverage at once, as the VM's class-load hook has them do: each
// class comes out byte for byte as it does when rewritten alone, and the method numbers the threads
// share are each handed out once, densely from 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "coverage_rewriter.h"
#include "zv_test/text_file.h"

namespace fs = std::filesystem;

namespace {

const unsigned kThreads = 8;
const unsigned kCopies = 40;  // each class loaded this many times over

// Uses malloc because rewriteOnce() releases the new class bytes with free.
void* allocate(uint32_t size) {
    return std::malloc(size);
}

// Bytes and numbers stay empty unless the class was rewritten.
struct Outcome {
    zvclient::RewriteOutcome outcome = zvclient::RewriteOutcome::kNotWanted;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> numbers;
};

// One load of a class, with slot as the class's number, taking method numbers from the shared counter.
Outcome rewriteOnce(const std::string& classBytes, uint32_t slot, std::atomic<int32_t>* numbers) {
    ZVAPI_ClassLoadHook hook{};
    hook.classBytes = reinterpret_cast<const uint8_t*>(classBytes.data());
    hook.classLength = static_cast<int32_t>(classBytes.size());
    hook.allocate = allocate;
    // The filter accepts each class, so none is passed over because of its name.
    zvcoverage::CoverageRewriter editor(zvcoverage::ProbeMode::kArray, "", slot, numbers,
                                        [](const zvclient::ClassFacts&) { return true; });
    zvclient::ClassFacts facts;
    std::string why;
    Outcome out;
    out.outcome = zvclient::rewriteAtHook(&hook, editor, &facts, &why);
    if (out.outcome == zvclient::RewriteOutcome::kRewritten) {
        // Copied out before the buffer is freed, since the outcome is compared long after this
        // call.
        out.bytes.assign(hook.newBytes, hook.newBytes + hook.newLength);
        std::free(hook.newBytes);
        for (const zvcoverage::MethodCoverage& m : editor.layout().methods) out.numbers.push_back(m.number);
    }
    return out;
}

std::vector<std::string> loads() {
    std::vector<std::string> classes;
    for (const auto& e : fs::directory_iterator(ZV_TEST_CLASSES))
        if (e.path().extension() == ".class") classes.push_back(zv_test::readText(e.path().string()));
    // Directory order is unspecified; sorting by content gives each load a fixed index.
    std::sort(classes.begin(), classes.end());
    std::vector<std::string> all;
    // Repeats the whole set instead of each class in a row. With 5 classes, loads 0 and 5 hold the
    // same bytes but get slots 1 and 6.
    for (unsigned copy = 0; copy < kCopies; ++copy) all.insert(all.end(), classes.begin(), classes.end());
    return all;
}

TEST(ConcurrentCoverageRewrite, EightLoaderThreadsWriteWhatOneWritesAndShareTheNumbers) {
    const std::vector<std::string> classes = loads();
    ASSERT_GE(classes.size(), 5u * kCopies) << "the test programs' classes are missing";

    // The baseline has its own counter, so the shared one below reflects the threads' work alone.
    std::atomic<int32_t> aloneNumbers{1};
    std::vector<Outcome> alone;
    for (size_t i = 0; i < classes.size(); ++i)
        alone.push_back(rewriteOnce(classes[i], static_cast<uint32_t>(i + 1), &aloneNumbers));

    std::atomic<int32_t> sharedNumbers{1};
    // Sized before the threads start and never resized, so each thread can write its own elements
    // without a lock.
    std::vector<Outcome> together(classes.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // The atomic increment gives each index to exactly one thread. A thread stops once it
            // draws an index past the end.
            for (size_t i = next++; i < classes.size(); i = next++)
                together[i] = rewriteOnce(classes[i], static_cast<uint32_t>(i + 1), &sharedNumbers);
        });
    }
    // Joining comes before any result is read, which makes the threads' writes visible here.
    for (std::thread& t : threads) t.join();

    std::vector<int32_t> handedOut;
    size_t rewritten = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
        ASSERT_EQ(together[i].outcome, alone[i].outcome) << "load " << i;
        // Must hold even though the method numbers of a load can differ between the two runs.
        EXPECT_EQ(together[i].bytes, alone[i].bytes)
            << "load " << i << " differs when rewritten beside others";
        // Only how many numbers were taken is compared, because which ones a load gets depends on
        // how the threads interleave.
        EXPECT_EQ(together[i].numbers.size(), alone[i].numbers.size()) << "load " << i;
        handedOut.insert(handedOut.end(), together[i].numbers.begin(), together[i].numbers.end());
        if (together[i].outcome == zvclient::RewriteOutcome::kRewritten) ++rewritten;
    }
    EXPECT_EQ(rewritten, classes.size()) << "every class of the test programs is rewritten";
    std::sort(handedOut.begin(), handedOut.end());
    // The counter starts at 1, so a final value of 301 means 300 numbers were taken, and all of
    // them must appear in the layouts.
    ASSERT_EQ(handedOut.size(), static_cast<size_t>(sharedNumbers.load() - 1));
    // Once sorted, the numbers must read 1, 2, 3 and so on. A repeat such as 1, 2, 2 fails at
    // index 2, where 3 is expected.
    for (size_t i = 0; i < handedOut.size(); ++i)
        ASSERT_EQ(handedOut[i], static_cast<int32_t>(i + 1)) << "a number handed out twice or skipped";
}

}  // namespace
