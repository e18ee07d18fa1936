/*
 * Writes whole lines to the two streams under one lock and turns arbitrary bytes into plain ASCII.
 * say and warn print their text unchanged, so callers run foreign text through printable first.
 */
#include "viewer_console.h"

void ViewerConsole::say(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    fprintf(out_, "%s\n", line.c_str());
    fflush(out_);
}

void ViewerConsole::warn(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    fprintf(err_, "zorvak viewer: %s\n", line.c_str());
    fflush(err_);
}

std::string printable(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, 0xE9 would be negative and index outside kHex; as unsigned it
        // becomes \xe9.
        unsigned char b = static_cast<unsigned char>(c);
        if (b == '\\') {
            text += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
        }
    }
    return text;
}
