// Eight threads rewrite different classes at once with the tool's instrumentation (entry, exit and line
// calls): every output, and every method refused on the way, equals what one thread produces alone. The
// classes are a sample of java.base and the damaged classes, whose refusals jump to each thread's own
// recovery point while the other threads keep rewriting. The tool's pipeline is run the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "class_file_builder.h"
#include "class_pipeline.h"
#include "damaged_classes.h"
#include "error_registry.h"
#include "instrument_class.h"

namespace fs = std::filesystem;

namespace {

const unsigned kThreads = 8;

struct Rewrite {
    std::vector<char> bytes;
    bool written = false;
    long methods = 0;
    long skipped = 0;
    std::vector<std::string> notes;
    bool errorsLeft = false;  // a record the rewrite left in the thread's registry

    bool operator==(const Rewrite& o) const {
        return bytes == o.bytes && written == o.written && methods == o.methods && skipped == o.skipped &&
               notes == o.notes && errorsLeft == o.errorsLeft;
    }
};

InstrumentTargets recorderTargets() {
    InstrumentTargets t;
    t.entry.parse("rec.Recorder.enter:(Ljava/lang/String;)V");
    t.exit.parse("rec.Recorder.exit:(Ljava/lang/String;)V");
    t.line.parse("rec.Recorder.line:(I)V");
    return t;
}

Rewrite rewrite(const std::vector<char>& input, const InstrumentTargets& targets) {
    std::vector<char> bytes = input;
    Rewrite r;
    InstrumentResult result = instrumentClass(bytes, targets, r.bytes);
    r.written = result.written;
    r.methods = result.methods;
    r.skipped = result.skippedMethods;
    r.notes = result.notes;
    r.errorsLeft = HasError() != 0;
    while (HasError()) JB_ClearLastError();
    return r;
}

// Every 8th class of java.base in name order (about 800; a third of that in sanitizer builds) when the
// build extracted it, and each damaged class several times over, so refusals happen on every thread.
std::vector<std::vector<char>> corpus() {
    std::vector<std::vector<char>> classes;
    fs::path root(KODEX_JAVA_BASE_CLASSES);
    if (!root.empty() && fs::exists(root)) {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path().extension() == ".class") files.push_back(e.path());
        std::sort(files.begin(), files.end());
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        const size_t step = 24;
#else
        const size_t step = 8;
#endif
        for (size_t i = 0; i < files.size(); i += step) {
            const Bytes b = readClassFile(files[i].string());
            classes.emplace_back(b.begin(), b.end());
        }
    }
    for (unsigned copy = 0; copy < 2 * kThreads; ++copy)
        for (const kodex_test::DamagedClass& d : kodex_test::damagedClasses()) classes.push_back(d.build());
    return classes;
}

TEST(ConcurrentRewrite, EightThreadsWriteWhatOneThreadWrites) {
    const InstrumentTargets targets = recorderTargets();
    const std::vector<std::vector<char>> classes = corpus();
    std::vector<Rewrite> alone;
    for (const std::vector<char>& c : classes) alone.push_back(rewrite(c, targets));
    const long refusing = std::count_if(alone.begin(), alone.end(),
                                        [](const Rewrite& r) { return !r.written || r.skipped != 0; });
    ASSERT_GT(refusing, 0) << "the damaged classes must refuse something";

    // Each thread takes the next class from a shared counter, so neighbours run on different threads.
    std::vector<Rewrite> together(classes.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (size_t i = next++; i < classes.size(); i = next++)
                together[i] = rewrite(classes[i], targets);
        });
    }
    for (std::thread& t : threads) t.join();

    size_t differing = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
        if (together[i] == alone[i]) continue;
        if (++differing <= 5) ADD_FAILURE() << "class " << i << " differs when rewritten alongside others";
    }
    EXPECT_EQ(differing, 0u) << "of " << classes.size() << " classes";
}

// The tool's pipeline over the same classes: eight workers, each outcome reported in the order the
// classes went in, each equal to the rewrite done alone.
TEST(ConcurrentRewrite, ThePipelineReportsInOrderWhatOneThreadWrites) {
    const InstrumentTargets targets = recorderTargets();
    const std::vector<std::vector<char>> classes = corpus();
    std::vector<Rewrite> alone;
    for (const std::vector<char>& c : classes) alone.push_back(rewrite(c, targets));

    std::vector<size_t> order;
    size_t differing = 0;
    {
        ClassPipeline<Rewrite> pipeline(
            kThreads, [&](FoundClass& found) { return rewrite(found.bytes, targets); },
            [&](FoundClass& found, Rewrite& r) {
                const size_t i = std::stoul(found.name);
                order.push_back(i);
                if (!(r == alone[i])) ++differing;
            });
        for (size_t i = 0; i < classes.size(); ++i) {
            FoundClass found;
            found.name = std::to_string(i);
            found.bytes = classes[i];
            pipeline.add(found);
        }
        pipeline.finish();
    }
    ASSERT_EQ(order.size(), classes.size());
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i) << "reported out of order";
    EXPECT_EQ(differing, 0u);
}

}  // namespace
