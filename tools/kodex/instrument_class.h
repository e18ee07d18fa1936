// Instruments one class with libkodex: a call at every method entry, before every return and at every
// line start, to static methods named on the command line. A method that cannot take the calls is left
// as it is; a class that cannot be parsed or written is reported so the caller copies it unchanged.
// Threads may instrument different classes at once (libkodex keeps its state per thread).
#ifndef KODEX_TOOL_INSTRUMENT_CLASS_H
#define KODEX_TOOL_INSTRUMENT_CLASS_H

#include <string>
#include <vector>

// One target method: CLASS.NAME:DESC with CLASS in internal form. Descriptors: "()V", or
// "(Ljava/lang/String;)V" (passed "class.method descriptor") for entry and exit, "(I)V" for lines.
struct CallTarget {
    std::string className, methodName, descriptor;
    bool present() const { return !className.empty(); }
    // Parses "a.b.C.m:(I)V" or "a/b/C.m:(I)V"; false when the text has no class, name or descriptor.
    bool parse(const std::string& text);
};

struct InstrumentTargets {
    CallTarget entry, exit, line;
};

struct InstrumentResult {
    bool written = false;            // out holds the instrumented class
    long methods = 0;                // methods that received calls
    long skippedMethods = 0;         // methods with code left unchanged
    std::vector<std::string> notes;  // one line per method or class left unchanged
};

InstrumentResult instrumentClass(std::vector<char>& bytes, const InstrumentTargets& targets,
                                 std::vector<char>& out);

#endif
