// The command lines a person types, and the requests they make or the reason they make none.
#include "viewer_commands.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// One typed line and its expected outcome. The bytes are compared only for a request and the error
// only for an error, so the other cases leave them empty.
struct LineCase {
    std::string line;
    CommandParse parse;
    Bytes bytes;        // for a request
    std::string error;  // part of why, for an error
};

// Builds the expected filter request: the id 36, then two texts, each after its length in two
// bytes, high byte first. For "a/B" and "run*" that is 36, 0, 3, a/B, 0, 4, run*, 12 bytes in all.
// A missing method pattern is still sent, as the length 0, 0.
Bytes filter(const std::string& first, const std::string& second) {
    Bytes bytes = {36, static_cast<uint8_t>(first.size() >> 8), static_cast<uint8_t>(first.size())};
    bytes.insert(bytes.end(), first.begin(), first.end());
    bytes.push_back(static_cast<uint8_t>(second.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(second.size()));
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

// Blanks, tabs and a carriage return around a command are dropped, while upper and lower case
// count as different. The limit of 99 bytes holds for each pattern by itself, so both are tried
// with 100.
TEST(ViewerCommands, LinesBecomeRequestsOrSayWhyNot) {
    const LineCase cases[] = {
        {"snapshot", CommandParse::kRequest, {21}, ""},
        {"  memory\t\r", CommandParse::kRequest, {16}, ""},
        {"exit", CommandParse::kRequest, {23}, ""},
        {"filter java.lang.*", CommandParse::kRequest, filter("java.lang.*", ""), ""},
        {"filter a/B run*", CommandParse::kRequest, filter("a/B", "run*"), ""},
        {"filter " + std::string(99, 'p'), CommandParse::kRequest, filter(std::string(99, 'p'), ""), ""},
        {"filter " + std::string(100, 'p'), CommandParse::kError, {}, "at most 99 bytes"},
        {"filter x " + std::string(100, 'm'), CommandParse::kError, {}, "at most 99 bytes"},
        {"filter", CommandParse::kError, {}, "filter takes a class pattern"},
        {"filter a b c", CommandParse::kError, {}, "filter takes a class pattern"},
        {"gc please", CommandParse::kError, {}, "gc takes no arguments"},
        {"Snapshot", CommandParse::kError, {}, "unknown command 'Snapshot'"},
        {"", CommandParse::kEmpty, {}, ""},
        {" \t ", CommandParse::kEmpty, {}, ""},
        {"help", CommandParse::kHelp, {}, ""},
    };
    for (const LineCase& c : cases) {
        ViewerRequest request;
        std::string why;
        EXPECT_EQ(parseCommand(c.line, &request, &why), c.parse) << c.line;
        if (c.parse == CommandParse::kRequest) {
            EXPECT_EQ(request.bytes, c.bytes) << c.line;
        }
        if (c.parse == CommandParse::kError) {
            // Only a part of the reason is compared, so its wording may grow around that part.
            EXPECT_NE(why.find(c.error), std::string::npos) << c.line << ": " << why;
        }
    }
}

// The ends flag is what sets exit apart: it must be false for the other commands, since a request
// that carries it is the last one.
TEST(ViewerCommands, OnlyExitEndsAndHelpNamesEveryCommand) {
    const std::string help = commandHelp();
    for (const char* name : {"snapshot", "pause", "record", "clear", "gc", "suspend", "resume", "memory",
                             "heap", "checkpoint", "filter"}) {
        ViewerRequest request;
        std::string why;
        // A bare "filter" is an error, so it gets a pattern. Making one side a std::string
        // compares the characters and not the two pointers.
        ASSERT_EQ(parseCommand(name == std::string("filter") ? "filter x" : name, &request, &why),
                  CommandParse::kRequest)
            << name;
        EXPECT_FALSE(request.ends) << name;
        EXPECT_EQ(request.command, name);
        // The two leading spaces look for the command's own entry in the list, not for its name
        // inside another sentence.
        EXPECT_NE(help.find(std::string("  ") + name), std::string::npos) << name;
    }
    ViewerRequest exit;
    std::string why;
    ASSERT_EQ(parseCommand("exit", &exit, &why), CommandParse::kRequest);
    EXPECT_TRUE(exit.ends);
}

}  // namespace
