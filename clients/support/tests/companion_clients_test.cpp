// Which reference clients a client library loads beside itself: those -zv_with names after it in the
// agent's order, only in the library the function option selected.
#include "companion_clients.h"

#include <gtest/gtest.h>

#include "zvapi.h"

namespace {

struct CompanionCase {
    const char* with;  // the -zv_with word, or null for none
    const char* self;
    int32_t selector;
    std::vector<std::string> loaded;
};

TEST(CompanionClients, LoadsTheNamedClientsAfterItselfInTheAgentsOrder) {
    const CompanionCase cases[] = {
        {"-zv_with=coverage,threads", "profiler", ZVAPI_FUNCTION_PROFILER, {"coverage", "threads"}},
        {"-zv_with=threads,coverage", "profiler", ZVAPI_FUNCTION_PROFILER, {"coverage", "threads"}},
        {"-zv_with=threads,threads", "coverage", ZVAPI_FUNCTION_COVERAGE, {"threads"}},
        {"-zv_with=profiler,threads", "coverage", ZVAPI_FUNCTION_COVERAGE, {"threads"}},
        {"-zv_with=coverage", "coverage", ZVAPI_FUNCTION_COVERAGE, {}},
        {"-zv_with=coverage,threads", "coverage", ZVAPI_FUNCTION_PROFILER, {}},  // a companion itself
        {"-zv_with=bogus,threads", "profiler", ZVAPI_FUNCTION_PROFILER, {"threads"}},
        {nullptr, "profiler", ZVAPI_FUNCTION_PROFILER, {}},
    };
    for (const CompanionCase& c : cases) {
        std::string with = c.with != nullptr ? c.with : "";
        char* words[] = {with.empty() ? nullptr : &with[0], nullptr};
        EXPECT_EQ(zvclient::companionsToLoad(words, c.self, c.selector), c.loaded)
            << (c.with ? c.with : "no -zv_with") << " in " << c.self;
    }
}

}  // namespace
