/*
 * Looks the first word of a typed line up in a fixed table to build the request bytes, and draws
 * the help text and the list of names from the same table, so a new row shows up in all three.
 * parseCommand answers blank lines and help before the lookup; the filter row alone goes on to
 * filterRequest, which checks the patterns and appends them after the id. Nothing is kept between
 * calls, and the request is fit to send only when the result is kRequest.
 */
#include "viewer_commands.h"

#include <sstream>

#include "viewer_messages.h"

namespace {

struct CommandRow {
    const char* name;
    // Begins with a blank when not empty, because commandHelp joins it straight onto the name.
    const char* arguments;
    uint8_t request;
    const char* summary;
};

const CommandRow kCommands[] = {
    {"snapshot", "", CO_REQUEST_SNAPSHOT, "take a snapshot of what is recorded; it is stored in --out"},
    {"pause", "", CO_REQUEST_PAUSE, "pause recording"},
    {"record", "", CO_REQUEST_RECORD, "record again after a pause"},
    {"clear", "", CO_REQUEST_CLEAR_DATA, "throw away what is recorded so far"},
    {"gc", "", CO_REQUEST_RUN_GC, "run the garbage collector"},
    {"suspend", "", CO_REQUEST_SUSPEND, "suspend the program's threads"},
    {"resume", "", CO_REQUEST_RESUME, "let a suspended program run again"},
    {"memory", "", CO_REQUEST_MEMORY, "show the program's used and free memory"},
    {"heap", "", CO_REQUEST_HEAP_SNAPSHOT, "take a heap snapshot"},
    {"checkpoint", "", CO_REQUEST_SET_CHECKPOINT, "set a heap checkpoint"},
    {"filter", " CLASS [METHOD]", CO_REQUEST_FILTER,
     "hide what the methods matching the patterns call (* matches any text)"},
    {"exit", "", CO_REQUEST_EXIT, "end the program, then the viewer"},
};

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The length goes first as two bytes, high byte first: 300 characters give 0x01 0x2C, then the
// text. A longer length than two bytes can hold would be cut, so the caller bounds it beforehand.
void appendText(const std::string& text, std::vector<uint8_t>* bytes) {
    bytes->push_back(static_cast<uint8_t>(text.size() >> 8));
    bytes->push_back(static_cast<uint8_t>(text.size()));
    bytes->insert(bytes->end(), text.begin(), text.end());
}

CommandParse filterRequest(const std::vector<std::string>& words, ViewerRequest* request, std::string* why) {
    if (words.size() < 2 || words.size() > 3) {
        *why = "filter takes a class pattern and an optional method pattern";
        return CommandParse::kError;
    }
    // Both patterns are checked before either is appended, so an error leaves just the id byte in
    // the request.
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() > CO_FILTER_TEXT_LIMIT) {
            *why = "a filter pattern is at most " + std::to_string(CO_FILTER_TEXT_LIMIT) +
                   " bytes long; the program would drop this one";
            return CommandParse::kError;
        }
    }
    appendText(words[1], &request->bytes);
    // A missing method pattern still goes out as an empty text, two zero length bytes, so that the
    // request has two texts in either form.
    appendText(words.size() == 3 ? words[2] : "", &request->bytes);
    return CommandParse::kRequest;
}

}  // namespace

CommandParse parseCommand(const std::string& line, ViewerRequest* request, std::string* why) {
    std::vector<std::string> words = wordsOf(line);
    if (words.empty()) return CommandParse::kEmpty;
    if (words[0] == "help" || words[0] == "?") return CommandParse::kHelp;
    for (const CommandRow& row : kCommands) {
        if (words[0] != row.name) continue;
        *request = ViewerRequest();
        request->command = row.name;
        request->bytes.push_back(row.request);
        request->ends = row.request == CO_REQUEST_EXIT;
        if (row.request == CO_REQUEST_FILTER) return filterRequest(words, request, why);
        if (words.size() > 1) {
            *why = words[0] + " takes no arguments";
            return CommandParse::kError;
        }
        return CommandParse::kRequest;
    }
    *why = "unknown command '" + words[0] + "'; the commands are " + commandNames() + " and help";
    return CommandParse::kError;
}

std::string commandHelp() {
    std::string text;
    for (const CommandRow& row : kCommands) {
        std::string usage = std::string(row.name) + row.arguments;
        // Summaries start 24 characters after the indent: "gc" gets 22 blanks, and a usage of 24
        // or more gets one, which also keeps the unsigned subtraction from wrapping.
        text +=
            "  " + usage + std::string(usage.size() < 24 ? 24 - usage.size() : 1, ' ') + row.summary + "\n";
    }
    return text + "  help                    this list";
}

std::string commandNames() {
    std::string names;
    for (const CommandRow& row : kCommands) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}
