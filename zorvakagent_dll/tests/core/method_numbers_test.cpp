// Method numbers: reserved in class-load hooks by class name, method name and descriptor, bound to the
// method records when the class is reported, resolved through the dense table.
#include "method_numbers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zvtables.h"

namespace {

// A reported class's methods, as the class-load event makes them. The records are never freed, as the
// agent never frees its own: the table keeps pointing at them. All of them stay on one list.
std::mutex recordsLock;                                                       // guards records
// A plain static vector would be destroyed at exit along with its pointers to the records; the
// vector behind this reference never is.
std::vector<AG_HashedMethod*>& records = *new std::vector<AG_HashedMethod*>;  // outlives the exit checks

struct ReportedClass {
    // These are the client parts, in the order of the constructor's list, so index i is the i-th
    // member given. Copying or moving a ReportedClass leaves the records where they are.
    std::vector<ZVAPI_Method*> methods;
    ReportedClass(std::initializer_list<std::pair<const char*, const char*>> members) {
        for (const auto& [name, descriptor] : members) {
            auto* record = new AG_HashedMethod();
            {
                // The loader threads of the last test construct classes at the same time. Only the
                // shared list needs the lock, as the new record is still known to this thread
                // alone.
                std::lock_guard<std::mutex> hold(recordsLock);
                records.push_back(record);
            }
            // Name and descriptor are filled in before report can publish the record, so a thread
            // resolving its number never sees them unset.
            record->name = name;
            record->descriptor = descriptor;
            methods.push_back(clientPart(record));
        }
    }
    ZVAPI_Method* operator[](size_t i) { return methods[i]; }
    // The name need only last for this call: the last test passes the text of a temporary string.
    void report(uintptr_t loader, const char* name) {
        bindMethodNumbers(loader, name, methods.data(), static_cast<int32_t>(methods.size()));
    }
};

// The loaders are only identities to tell apart, and the values are not used as addresses.
constexpr uintptr_t kLoaderA = 0xA1, kLoaderB = 0xB2;
// The order must match the member list built in the last test, where a number and its record are
// paired by position.
const char* const kMethodNames[] = {"m0", "m1", "m2", "m3", "m4", "m5"};

TEST(MethodNumbers, AHooksNumbersResolveToTheReportedClassesMethods) {
    int32_t run, again, other, missing;
    {
        HookNumberingScope hook(kLoaderA);
        run = reserveMethodNumber("app/Alpha", "run", "()V");
        // Within one scope, the same class, name and descriptor give the number already reserved.
        again = reserveMethodNumber("app/Alpha", "run", "()V");
        other = reserveMethodNumber("app/Alpha", "run", "(I)V");
        missing = reserveMethodNumber("app/Alpha", "gone", "()V");
    }
    EXPECT_GT(run, 0);
    EXPECT_EQ(again, run) << "one method, one number, within a hook";
    EXPECT_NE(other, run) << "an overload is another method";
    EXPECT_EQ(numberedMethod(run), nullptr) << "not reported yet";

    ReportedClass alpha({{"run", "()V"}, {"run", "(I)V"}});
    alpha.report(kLoaderA, "app/Alpha");
    EXPECT_EQ(numberedMethod(run), alpha[0]);
    EXPECT_EQ(numberedMethod(other), alpha[1]);
    // The number was handed out, but reporting the class binds only methods it has; the rest stay
    // null.
    EXPECT_EQ(numberedMethod(missing), nullptr) << "a method the class turned out not to have";
}

TEST(MethodNumbers, NumbersNeverHandedOutResolveToNull) {
    int32_t latest = reserveMethodNumber("app/Latest", "m", "()V");
    // Negative values must be turned away before they can index the table, and so must values just
    // past the newest number or far beyond it.
    for (int32_t n : {0, -1, -5, latest + 1, latest + 5000, 1 << 24, INT32_MAX, INT32_MIN})
        EXPECT_EQ(numberedMethod(n), nullptr) << n;
}

TEST(MethodNumbers, OneClassNameFromTwoLoadersGetsTwoNumbersAndTwoRecords) {
    int32_t fromA, fromB;
    {
        HookNumberingScope hook(kLoaderA);
        fromA = reserveMethodNumber("app/Twin", "name", "()Ljava/lang/String;");
    }
    {
        HookNumberingScope hook(kLoaderB);
        fromB = reserveMethodNumber("app/Twin", "name", "()Ljava/lang/String;");
    }
    EXPECT_NE(fromA, fromB);
    // The second loader's class is reported first: each number still finds its own class's record.
    ReportedClass twinB({{"name", "()Ljava/lang/String;"}});
    // If binding went by class name alone, this report could also take the number reserved for
    // loader A, which must still be null below.
    twinB.report(kLoaderB, "app/Twin");
    EXPECT_EQ(numberedMethod(fromB), twinB[0]);
    EXPECT_EQ(numberedMethod(fromA), nullptr);
    ReportedClass twinA({{"name", "()Ljava/lang/String;"}});
    twinA.report(kLoaderA, "app/Twin");
    EXPECT_EQ(numberedMethod(fromA), twinA[0]);
    EXPECT_EQ(numberedMethod(fromB), twinB[0]);
}

TEST(MethodNumbers, AClassNeverLoadedKeepsItsNumbersUnboundAndARetryGetsNewOnes) {
    int32_t first, retry;
    {
        HookNumberingScope hook(kLoaderA);
        first = reserveMethodNumber("app/Flaky", "m", "()V");
    }
    // Its definition failed; the loader tries the class again, with a new hook.
    {
        // Numbers are shared only within one scope, so the same loader, class and method get a
        // fresh number here.
        HookNumberingScope hook(kLoaderA);
        retry = reserveMethodNumber("app/Flaky", "m", "()V");
    }
    EXPECT_NE(retry, first);
    ReportedClass flaky({{"m", "()V"}});
    // Both reservations match this report by loader and name; the later one gets the record and
    // the earlier one stays unbound.
    flaky.report(kLoaderA, "app/Flaky");
    EXPECT_EQ(numberedMethod(retry), flaky[0]);
    EXPECT_EQ(numberedMethod(first), nullptr) << "code with the first numbers was never defined";

    int32_t never;
    {
        HookNumberingScope hook(kLoaderA);
        never = reserveMethodNumber("app/NeverLoaded", "m", "()V");
    }
    // Same loader, method name and descriptor, but another class: the class name has to be part of
    // the match.
    ReportedClass unrelated({{"m", "()V"}});
    unrelated.report(kLoaderA, "app/Unrelated");
    EXPECT_EQ(numberedMethod(never), nullptr);
}

TEST(MethodNumbers, OutsideAHookNumbersGoToTheNextClassOfTheNameFromAnyLoader) {
    // With no scope open there is no loader to record, so the report below may come from any
    // loader; kLoaderB is an arbitrary pick.
    int32_t n = reserveMethodNumber("app/Loose", "m", "()V");
    EXPECT_EQ(reserveMethodNumber("app/Loose", "m", "()V"), n);
    ReportedClass loose({{"m", "()V"}});
    loose.report(kLoaderB, "app/Loose");
    EXPECT_EQ(numberedMethod(n), loose[0]);
}

TEST(MethodNumbers, NestedHooksKeepTheirOwnLoaders) {
    int32_t outer, inner;
    {
        HookNumberingScope outerHook(kLoaderA);
        {
            HookNumberingScope innerHook(kLoaderB);  // the client loads a class while it rewrites one
            inner = reserveMethodNumber("app/Nested", "m", "()V");
        }
        // Reserved after the inner scope has closed, so the outer loader must be in force again.
        // Without that, this call could get the inner number or wait for a class from loader B.
        outer = reserveMethodNumber("app/Nested", "m", "()V");
    }
    EXPECT_NE(outer, inner);
    ReportedClass a({{"m", "()V"}}), b({{"m", "()V"}});
    a.report(kLoaderA, "app/Nested");
    b.report(kLoaderB, "app/Nested");
    EXPECT_EQ(numberedMethod(outer), a[0]);
    EXPECT_EQ(numberedMethod(inner), b[0]);
}

TEST(MethodNumbers, NullTextsAreRefused) {
    // A refused reservation gives -1, which numberedMethod resolves to null like other numbers
    // never handed out.
    EXPECT_EQ(reserveMethodNumber(nullptr, "m", "()V"), -1);
    EXPECT_EQ(reserveMethodNumber("app/X", nullptr, "()V"), -1);
    EXPECT_EQ(reserveMethodNumber("app/X", "m", nullptr), -1);
    // The exported entry has to pass the refusal on unchanged.
    EXPECT_EQ(AG_ReserveMethodNumber("app/X", "m", nullptr), -1);
}

// Loader threads rewrite classes at once, some of one name: every number handed out is distinct, and
// once its class is reported it names that class's method, while other threads resolve numbers.
TEST(MethodNumbers, NumbersHandedOutFromManyThreadsStayDistinctAndBindRight) {
    constexpr int kThreads = 8, kClasses = 40, kMethods = 6;  // kMethods names in kMethodNames
    // The outer vectors get their full size before the threads start, and each thread touches only
    // its own element, so they need no lock.
    std::vector<std::vector<int32_t>> numbers(kThreads);
    std::vector<std::vector<ReportedClass>> classes(kThreads);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        int32_t n = 1;
        while (!done.load()) {
            // A number may resolve to null at first and to a record later, but a record that is
            // returned must already have its name.
            ZVAPI_Method* m = numberedMethod(n);
            if (m != nullptr && m->name == nullptr) ADD_FAILURE() << "a half-made record";
            // Cycles through 1 to 100000, since 100000 % 100000 + 1 is 1 again. The test itself
            // reserves 8 * 40 * 6 = 1920 numbers, so the reader meets bound, unbound and unused
            // ones.
            n = n % 100000 + 1;
        }
    });
    std::vector<std::thread> loaders;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        loaders.emplace_back([&, t] {
            const uintptr_t loader = 0x1000 + static_cast<uintptr_t>(t);
            for (int c = 0; c < kClasses; ++c) {
                std::string name = "app/Shared" + std::to_string(c);  // every thread's loader has one
                std::vector<std::pair<const char*, const char*>> members;
                {
                    // The scope closes before the class is made, and name dies at the end of each
                    // round, so a reservation can't rely on the caller's text staying alive.
                    HookNumberingScope hook(loader);
                    for (const char* method : kMethodNames)
                        numbers[t].push_back(reserveMethodNumber(name.c_str(), method, "()V"));
                }
                // emplace_back can't deduce a type from a bare braced list, so the list type is
                // spelled out.
                classes[t].emplace_back(
                    std::initializer_list<std::pair<const char*, const char*>>{{"m0", "()V"},
                                                                               {"m1", "()V"},
                                                                               {"m2", "()V"},
                                                                               {"m3", "()V"},
                                                                               {"m4", "()V"},
                                                                               {"m5", "()V"}});
            }
            // Reporting waits until this thread has reserved for all its classes. Each thread thus
            // has 240 numbers pending, under class names that the other loaders use too.
            for (int c = 0; c < kClasses; ++c)
                classes[t][c].report(loader, ("app/Shared" + std::to_string(c)).c_str());
        });
    }
    for (std::thread& l : loaders) l.join();
    // Set only after the loaders are joined, so the reader keeps resolving through the whole of
    // the binding.
    done = true;
    reader.join();
    std::set<int32_t> all;
    for (int t = 0; t < kThreads; ++t) {
        for (int c = 0; c < kClasses; ++c) {
            for (int m = 0; m < kMethods; ++m) {
                // Numbers were appended class by class, six at a time: class 2, method 3 is at 2 *
                // 6 + 3 = 15.
                int32_t n = numbers[t][c * kMethods + m];
                ASSERT_GT(n, 0);
                EXPECT_TRUE(all.insert(n).second) << "number " << n << " handed out twice";
                EXPECT_EQ(numberedMethod(n), classes[t][c][m]) << "thread " << t << " class " << c;
            }
        }
    }
}

}  // namespace
