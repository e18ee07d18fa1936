// kodex check PATH...: validate every class; one line per rejected class, then a summary. A class is
// rejected when libkodex refuses it or when it holds a format fault that a JVM refuses (class_format.h).
#include <iostream>
#include <string>

#include "class_check.h"
#include "class_format.h"
#include "class_source.h"
#include "kodex_command.h"

int runCheckCommand(int argc, char** argv) {
    long classes = 0, rejected = 0;
    const int unreadable = forEachClass(argc, argv, [&](const std::string& name, std::vector<char>& bytes) {
        ++classes;
        std::string reason;
        if (checkClass(bytes, reason) && checkClassFormat(bytes, reason)) return;
        ++rejected;
        std::cout << name << ": " << reason << '\n';
    });
    std::cout << "classes " << classes << " valid " << classes - rejected << " rejected " << rejected << '\n';
    return rejected + unreadable == 0 ? 0 : 1;
}
