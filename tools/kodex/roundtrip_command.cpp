// kodex roundtrip [-v] [--strict] PATH...: read every class fully, write it, compare with the input, then
// read and write the output again: the second output must equal the first byte for byte.
#include <iostream>
#include <string>

#include "attribute_order.h"
#include "class_check.h"
#include "class_source.h"
#include "kodex_command.h"

namespace {

struct Counts {
    long classes = 0, identical = 0, reordered = 0, differ = 0, rejected = 0;
};

}  // namespace

int runRoundtripCommand(int argc, char** argv) {
    bool verbose = false;
    bool strict = false;  // a rejected class fails the run too
    while (argc > 0 && (std::string(argv[0]) == "-v" || std::string(argv[0]) == "--strict")) {
        (std::string(argv[0]) == "-v" ? verbose : strict) = true;
        ++argv;
        --argc;
    }
    Counts n;
    std::vector<char> first, second, expected;
    const int unreadable = forEachClass(argc, argv, [&](const std::string& name, std::vector<char>& bytes) {
        ++n.classes;
        std::string reason;
        if (!writeClass(bytes, first, reason)) {
            ++n.rejected;
            if (verbose) std::cout << "rejected " << name << ": " << reason << '\n';
            return;
        }
        const bool same = first == bytes;
        const bool moved = !same && reorderInterpretedAttributes(bytes, expected) && first == expected;
        std::vector<char> again(first);
        const bool stable = writeClass(again, second, reason) && second == first;
        if (!stable) {
            ++n.differ;
            std::cout << "differ " << name << ": second write differs from the first\n";
        } else if (same) {
            ++n.identical;
        } else if (moved) {
            ++n.reordered;
        } else {
            ++n.differ;
            std::cout << "differ " << name << '\n';
        }
    });
    std::cout << "classes " << n.classes << " identical " << n.identical << " reordered " << n.reordered
              << " differ " << n.differ << " rejected " << n.rejected << '\n';
    return n.differ == 0 && unreadable == 0 && (!strict || n.rejected == 0) ? 0 : 1;
}
