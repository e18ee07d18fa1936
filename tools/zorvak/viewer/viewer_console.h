// What the viewer tells a person: whole lines, what happens on standard output and what went wrong on
// standard error, each flushed as it is written so that a pipe sees it at once. The wire reader and
// the command loop both write; one mutex keeps their lines whole. Text that came from the program is
// shown through printable(), so it cannot move the terminal's cursor or pose as a line of its own.
#ifndef ZORVAK_VIEWER_CONSOLE_H
#define ZORVAK_VIEWER_CONSOLE_H

#include <stdio.h>

#include <mutex>
#include <string>

class ViewerConsole {
  public:
    ViewerConsole(FILE* out, FILE* err) : out_(out), err_(err) {}

    void say(const std::string& line);   // standard output
    void warn(const std::string& line);  // standard error, after "zorvak viewer: "

  private:
    std::mutex lock_;  // guards both streams
    FILE* out_;
    FILE* err_;
};

// The bytes with a backslash, and every byte outside printable ASCII, written as \\ and \xNN.
std::string printable(const std::string& bytes);

#endif
