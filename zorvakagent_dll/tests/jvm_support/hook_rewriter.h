// The test and benchmark clients' class rewriting at the agent's class-load hook: reads the loading
// class's name through libkodex, lets the client choose, instruments the class and hands the new bytes
// to the hook. The numbered form (numbered_instrumenter.h, the default) passes each method's number to
// the entry target; the plain form calls targets without it (instrumentClass). Thread-safe: one class
// goes through libkodex at a time (its own lock).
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

enum class EntryForm { kNumbered, kPlain };

HookRewrite rewriteAtHook(ZVAPI_ClassLoadHook* hook, const InstrumentTargets& targets,
                          const std::function<bool(const std::string& name)>& wanted,
                          EntryForm form = EntryForm::kNumbered);

#endif
