/*
 * Gives a loading class new bytes at the class-load hook. The class name is read through libkodex,
 * the caller's predicate decides on it, and one of two instrumenters, picked by the entry form,
 * produces the bytes. They are copied into memory from the hook's own allocator, and the hook's
 * fields are set only after the last check, so an earlier return leaves the hook as it was.
 */
#include "hook_rewriter.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "JB_ClassInfo.h"
#include "error_registry.h"
#include "numbered_instrumenter.h"

namespace {

// The class's internal name through libkodex; empty when the library cannot read the class. Its
// operations arm their own recovery points: a failed check leaves an error, not a jump.
std::string className(std::vector<char>& bytes) {
    std::string name;
    JB_ClassInfo* model =
        new (std::nothrow) JB_ClassInfo(static_cast<long>(bytes.size()), bytes.data(), false);
    if (model == nullptr) return name;
    while (HasError()) JB_ClearLastError();
    model->parse();
    const char* text = HasError() ? nullptr : model->getName();
    // The text is copied into the string before the model it was read from is deleted.
    if (text != nullptr) name = text;
    delete model;
    return name;
}

}  // namespace

HookRewrite rewriteAtHook(ZVAPI_ClassLoadHook* hook, const InstrumentTargets& targets,
                          const std::function<bool(const std::string& name)>& wanted, EntryForm form) {
    HookRewrite done;
    if (hook->classBytes == nullptr || hook->classLength <= 0) return done;
    // Parsing and editing work on this copy, so the hook's own bytes are not written to.
    std::vector<char> bytes(hook->classBytes, hook->classBytes + hook->classLength);
    done.name = className(bytes);
    if (done.name.empty() || !wanted(done.name)) return done;
    std::vector<char> out;
    InstrumentResult result = form == EntryForm::kNumbered ? instrumentClassNumbered(bytes, targets, out)
                                                           : instrumentClass(bytes, targets, out);
    // Set before the checks, so each early return below reports a refusal; only the end of the
    // function changes it to kRewritten.
    done.outcome = HookRewrite::Outcome::kRefused;
    if (!result.written) {
        done.why = result.notes.empty() ? "" : result.notes.back();
        return done;
    }
    // The hook's length field is an int32_t; a larger size would turn negative in the cast.
    if (out.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        done.why = "too long for the hook";
        return done;
    }
    auto* copy = static_cast<uint8_t*>(hook->allocate(static_cast<uint32_t>(out.size())));
    if (copy == nullptr) {
        done.why = "no memory from the hook's allocator";
        return done;
    }
    std::memcpy(copy, out.data(), out.size());
    hook->newBytes = copy;
    hook->newLength = static_cast<int32_t>(out.size());
    done.outcome = HookRewrite::Outcome::kRewritten;
    done.methods = result.methods;
    done.skippedMethods = result.skippedMethods;
    return done;
}
