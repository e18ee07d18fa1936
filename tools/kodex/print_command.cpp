// kodex print FILE...: the library's own printing of each class.
#include <iostream>
#include <string>

#include "JB_ClassInfo.h"
#include "class_check.h"
#include "class_source.h"
#include "kodex_command.h"

int runPrintCommand(int argc, char** argv) {
    int rejected = 0;
    const int unreadable = forEachClass(argc, argv, [&](const std::string& name, std::vector<char>& bytes) {
        std::string reason;
        if (!checkClass(bytes, reason)) {
            std::cerr << name << ": rejected: " << reason << '\n';
            ++rejected;
            return;
        }
        // checkClass has accepted the bytes by this point; a rejected class returned above with
        // its reason on stderr, so stdout gets no partial print of it.
        JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
        std::cout << model << '\n';
    });
    // One rejected class or unreadable input is enough for status 1.
    return rejected + unreadable == 0 ? 0 : 1;
}
