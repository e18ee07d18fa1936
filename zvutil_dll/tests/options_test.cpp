/*
 * Checks the splitting of "name=value,value" options and the lookups built around that form.
 * UT_parseOption yields a name and its non-empty values, UT_getOptionValue answers only when there
 * is exactly one, and UT_getOptionListValue applies the same rule to the first entry of a list
 * whose name matches. Returned strings and arrays belong to the caller, so the helpers copy them
 * into C++ values and free them at once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ut_options.h"

namespace {

struct Parsed {
    std::string name;
    std::vector<std::string> values;
    // Kept apart from the values because an empty vector cannot tell a null array from an
    // allocated one with no entries.
    bool arrayWasNull;
};

// The name, the array and each value in it are separate allocations and are freed separately. A
// null array is harmless, since the count is then not positive and free accepts null.
Parsed parse(const char* option) {
    char* name = nullptr;
    int count = -1;
    char** values = UT_parseOption(option, &name, &count);
    Parsed parsed{name ? name : "<null>", {}, values == nullptr};
    for (int i = 0; i < count; ++i) {
        parsed.values.push_back(values[i]);
        free(values[i]);
    }
    free(values);
    free(name);
    return parsed;
}

struct SplitCase {
    const char* option;
    const char* name;
    std::vector<std::string> values;
};

// Only the first equals sign ends the name, so "-zv_x=k=v,w" gives the values "k=v" and "w". Empty
// parts between commas are dropped: ",,a,,b," gives just a and b.
const SplitCase kSplitCases[] = {
    {"-zv_profile", "-zv_profile", {}},
    {"-zv_dir=", "-zv_dir", {}},
    {"-zv_classes=a,b", "-zv_classes", {"a", "b"}},
    {"-zv_classes=,a", "-zv_classes", {"a"}},
    {"-zv_classes=,,a,,b,", "-zv_classes", {"a", "b"}},
    {"-zv_classes=,,,", "-zv_classes", {}},
    {"-zv_x=k=v,w", "-zv_x", {"k=v", "w"}},
    {"=orphan", "", {"orphan"}},
    {"", "", {}},
};

TEST(ParseOption, SplitsNameAndNonEmptyValues) {
    for (const SplitCase& c : kSplitCases) {
        Parsed parsed = parse(c.option);
        EXPECT_EQ(parsed.name, c.name) << c.option;
        EXPECT_EQ(parsed.values, c.values) << c.option;
        EXPECT_EQ(parsed.arrayWasNull, c.values.empty())
            << c.option << ": null exactly when there are no values";
    }
}

TEST(ParseOption, NullTextIsEmptyAndNameIsOptional) {
    Parsed parsed = parse(nullptr);
    EXPECT_EQ(parsed.name, "");
    EXPECT_TRUE(parsed.values.empty());
    // A count of -1 cannot be a real result, so the 3 below must have been stored by the call.
    int count = -1;
    char** values = UT_parseOption("a=x,y,z", nullptr, &count);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(values[2], "z");
    for (int i = 0; i < count; ++i) free(values[i]);
    free(values);
}

struct ValueCase {
    const char* option;
    const char* value;  // null: no single value
};

// What counts is the number of values left after empty parts are dropped: "a," has one and is
// answered, while "a,b" has two and gives null, the same answer as for no value at all.
const ValueCase kValueCases[] = {
    {"-zv_socket=localhost:4444", "localhost:4444"},
    {"-zv_dir=,a", "a"},
    {"-zv_dir=a,", "a"},
    {"-zv_dir=a,b", nullptr},
    {"-zv_dir=", nullptr},
    {"-zv_dir", nullptr},
    {"-zv_x=k=v", "k=v"},
    {nullptr, nullptr},
};

TEST(GetOptionValue, AnswersOnlyASingleValue) {
    for (const ValueCase& c : kValueCases) {
        char* value = UT_getOptionValue(c.option);
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << (c.option ? c.option : "(null)");
        } else {
            ASSERT_NE(value, nullptr) << c.option;
            EXPECT_STREQ(value, c.value);
        }
        free(value);
    }
}

struct CompareCase {
    const char* option;
    const char* name;
    int expected;
};

// Case is ignored but the whole name must agree, so both the longer "-zv_functionX" and the
// shorter "-zv_func" are refused. Null and empty text are interchangeable on either side, and "=x"
// has an empty name.
const CompareCase kCompareCases[] = {
    {"-zv_function", "-zv_function", 1},
    {"-zv_functionX", "-zv_function", 0},
    {"-ZV_FUNCTION=x", "-zv_function", 1},
    {"-zv_function=x", "-ZV_Function", 1},
    {"-zv_func", "-zv_function", 0},
    {"-zv_function", "", 0},
    {"=x", "", 1},
    {"", nullptr, 1},
    {nullptr, "", 1},
    {nullptr, nullptr, 1},
    {nullptr, "-zv_a", 0},
};

TEST(CompareOption, NameMustEndExactlyAtEndOrEquals) {
    for (const CompareCase& c : kCompareCases) {
        EXPECT_EQ(UT_compareOption(c.option, c.name), c.expected)
            << (c.option ? c.option : "(null)") << " vs " << (c.name ? c.name : "(null)");
    }
}

// The cast only fits the parameter type; the entries are string literals, so the function must not
// write to them.
std::string listValue(std::vector<const char*> list, int count, const char* name) {
    char* value = UT_getOptionListValue(const_cast<char**>(list.data()), count, name);
    std::string result = value ? value : "<null>";
    free(value);
    return result;
}

TEST(GetOptionListValue, FirstMatchingEntryDecides) {
    // The null at index 5 hides "-zv_e" at index 6 even when the count of 7 covers it. With a
    // count of 2 the walk ends before "-zv_c" at index 2.
    std::vector<const char*> list = {"-zv_a=1", "-zv_b=x,y", "-zv_c=3", "-zv_b=2",
                                     "-zv_d=4", nullptr,     "-zv_e=5"};
    EXPECT_EQ(listValue(list, 7, "-zv_a"), "1");
    EXPECT_EQ(listValue(list, 7, "-ZV_C"), "3");
    EXPECT_EQ(listValue(list, 7, "-zv_b"), "<null>") << "only the first -zv_b counts, and it has two values";
    EXPECT_EQ(listValue(list, 2, "-zv_c"), "<null>") << "beyond the count";
    EXPECT_EQ(listValue(list, 7, "-zv_e"), "<null>") << "the walk stops at the null entry";
    EXPECT_EQ(listValue(list, -1, "-zv_d"), "4") << "negative count walks to the null entry";
    EXPECT_EQ(listValue(list, 0, "-zv_a"), "<null>");
    EXPECT_EQ(listValue(list, 7, nullptr), "<null>");
    EXPECT_EQ(UT_getOptionListValue(nullptr, 3, "-zv_a"), nullptr);
}

TEST(GetOptionListValue, NegativeCountStopsAfterAThousandEntries) {
    // The filler takes indexes 0 to 1000, which puts "-zv_late" at index 1001. The limit keeps a
    // negative count from running on without end in a list that lacks its null entry.
    std::vector<const char*> list(1001, "-zv_other=1");
    list.push_back("-zv_late=x");
    list.push_back(nullptr);
    EXPECT_EQ(listValue(list, -1, "-zv_late"), "<null>") << "entry 1002 is past the limit";
    // Index 999 is the thousandth entry, the last one the limit is meant to admit.
    list[999] = "-zv_late=y";
    EXPECT_EQ(listValue(list, -1, "-zv_late"), "y") << "entry 1000 is within it";
}

}  // namespace
