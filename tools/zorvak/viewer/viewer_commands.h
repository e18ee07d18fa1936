// The commands a person types into the viewer, each turned into the request the program reads: its
// one-byte id and, for a filter, its two texts. Stateless; any thread.
#ifndef ZORVAK_VIEWER_COMMANDS_H
#define ZORVAK_VIEWER_COMMANDS_H

#include <stdint.h>

#include <string>
#include <vector>

struct ViewerRequest {
    std::string command;         // the command's name, as typed
    std::vector<uint8_t> bytes;  // the request as it goes on the wire
    bool ends = false;           // exit: the program and the viewer end
};

enum class CommandParse {
    kRequest,  // *request holds what to send
    kHelp,     // the person asked for the list of commands
    kEmpty,    // a blank line
    kError,    // *why says what is wrong with the line
};

// One line of input (without its newline; a trailing carriage return and blanks around words are
// allowed). Words are separated by blanks; a filter takes a class pattern and an optional method
// pattern, each of at most CO_FILTER_TEXT_LIMIT bytes.
CommandParse parseCommand(const std::string& line, ViewerRequest* request, std::string* why);

// The commands, one line each, for a person.
std::string commandHelp();

// The commands' names, comma-separated.
std::string commandNames();

#endif
