// The test and benchmark clients' class rewriting at the agent's class-load hook: reads the loading
// class's name through libkodex, lets the client choose, instruments the class with instrumentClass and
// hands the new bytes to the hook. Thread-safe: one class goes through libkodex at a time (its own lock).
#ifndef ZV_TEST_HOOK_REWRITER_H
#define ZV_TEST_HOOK_REWRITER_H

#include <functional>
#include <string>

#include "instrument_class.h"
#include "zvapi.h"

struct HookRewrite {
    enum class Outcome { kPassed, kRefused, kRewritten };
    Outcome outcome = Outcome::kPassed;  // kPassed: no bytes, unreadable, or not chosen
    std::string name;                    // the class's internal name; empty when libkodex cannot read it
    std::string why;                     // kRefused: why the class keeps its bytes
    long methods = 0, skippedMethods = 0;
};

HookRewrite rewriteAtHook(ZVAPI_ClassLoadHook* hook, const InstrumentTargets& targets,
                          const std::function<bool(const std::string& name)>& wanted);

#endif
