// kodex: look at and check class files with libkodex.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "kodex_command.h"

namespace {

const KodexCommand kCommands[] = {
    {"print", "FILE...", "print each class as the library sees it", runPrintCommand},
    {"check", "PATH...", "validate every class; one line per rejected class", runCheckCommand},
    {"roundtrip", "[-v] [--strict] PATH...", "read and write every class, compare the bytes",
     runRoundtripCommand},
    {"instrument", "[--entry C.N:D] [--exit C.N:D] [--line C.N:D] [--jobs N] IN OUT",
     "insert entry, exit and line calls, on N threads", runInstrumentCommand},
};

void printUsage(FILE* out) {
    std::fprintf(out,
                 "usage: kodex COMMAND ARGS...\n"
                 "PATH may be a .class file, a directory or a .jar file.\n");
    for (const KodexCommand& c : kCommands) {
        std::fprintf(out, "  kodex %s %s\n      %s\n", c.name, c.usage, c.summary);
    }
}

}  // namespace

// Present only under LeakSanitizer, whose check would otherwise run at exit, which _exit skips.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

int main(int argc, char** argv) {
    // Every class takes and frees the same few megabytes again: memory freed is kept rather than handed
    // back to the kernel and faulted in again for the next class, and the heaps (one per thread with
    // --jobs) grow in large steps, each of which would otherwise be a call that takes the address-space
    // lock the other threads' page faults wait for.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const KodexCommand& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        if (argc < 3) {
            std::fprintf(stderr, "usage: kodex %s %s\n", c.name, c.usage);
            return 2;
        }
        const int status = c.run(argc - 2, argv + 2);
        // Every file is closed by now. The library's pools hold each object the run made, on every
        // thread's state; handing them back one by one at exit takes longer than the kernel's unmapping.
        std::cout.flush();
        std::fflush(nullptr);
        if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
        _exit(status);
    }
    std::fprintf(stderr, "kodex: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
