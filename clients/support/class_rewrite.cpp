/*
 * Reads a class model from the hook's current bytes, lets the editor accept or decline it, runs
 * two passes over the methods with code, and writes the result into memory from the hook's
 * allocator. libkodex failures are found in its error registry, so the registry is emptied before
 * the work starts and tested between steps. The hook's newBytes and newLength are assigned only
 * after the write has succeeded, so each earlier exit leaves the hook's class as it was.
 */
#include "class_rewrite.h"

#include <cstring>
#include <memory>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_MethodInfo.h"
#include "error_registry.h"

namespace zvclient {

namespace {

void clearErrors() {
    while (HasError()) JB_ClearLastError();
}

std::string libraryError(const char* step) {
    // Reads the error without removing it, so callers build the message first and call clearErrors
    // afterwards.
    errorMsg last = JB_GetLastError();
    return std::string(step) + ": " + (last.msg != nullptr ? last.msg : "refused by libkodex");
}

}  // namespace

bool isPlatformClass(const std::string& name) {
    static const char* const kPrefixes[] = {"java/", "javax/", "sun/", "com/sun/", "jdk/", "com/vdx/zorvak/"};
    for (const char* prefix : kPrefixes) {
        // A name shorter than the prefix does not match: "java" is not a platform class,
        // "java/lang/String" is.
        if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

RewriteOutcome rewriteAtHook(ZVAPI_ClassLoadHook* hook, MethodEditor& editor, ClassFacts* facts,
                             std::string* why) {
    *facts = ClassFacts();
    const uint8_t* bytes = hook->newBytes != nullptr ? hook->newBytes : hook->classBytes;
    int32_t length = hook->newBytes != nullptr ? hook->newLength : hook->classLength;
    if (bytes == nullptr || length <= 0 || hook->allocate == nullptr) return RewriteOutcome::kNotWanted;
    // The model reads a private copy: an edit writes new offsets into the bytes it was read from.
    std::vector<char> copy(bytes, bytes + length);

    // An error left on this thread by earlier work would otherwise make this class look
    // unreadable.
    clearErrors();
    std::unique_ptr<JB_ClassInfo> cls(new JB_ClassInfo(length, copy.data(), true));
    cls->parse();
    const char* name = HasError() ? nullptr : cls->getName();
    if (name == nullptr) {
        *why = libraryError("unreadable class");
        clearErrors();
        return RewriteOutcome::kRefused;
    }
    facts->name = name;
    facts->majorVersion = cls->getMajorVersion();
    facts->isInterface = cls->getAccessFlags().isInterface();
    const char* source = cls->hasSourceFile() ? cls->getSourceFileName() : nullptr;
    if (source != nullptr) facts->sourceFile = source;
    // The source file is optional, so an error from reading these facts must not stop the passes
    // below, which run only while the registry is empty.
    clearErrors();
    // A declined or unreadable class gets no finished call; from here on each exit makes exactly
    // one.
    if (!editor.wantClass(*facts)) return RewriteOutcome::kNotWanted;

    std::vector<JB_MethodInfo*> withCode;
    JB_Enumeration* methods = cls->getMethods();
    while (methods != nullptr && methods->hasMoreElements() && !HasError()) {
        auto* method = static_cast<JB_MethodInfo*>(methods->nextElement());
        if (method->hasCode()) withCode.push_back(method);
    }
    // The first error ends this loop and also keeps the edit loop from starting.
    for (size_t i = 0; i < withCode.size() && !HasError(); ++i)
        editor.planMethod(*cls, *withCode[i], *withCode[i]->getCode());
    for (size_t i = 0; i < withCode.size() && !HasError(); ++i)
        editor.editMethod(*cls, *withCode[i], *withCode[i]->getCode());
    // The upper limit is there because newLength is a signed 32-bit field.
    unsigned long size = HasError() ? 0 : cls->getWriteLength();
    if (HasError() || size == 0 || size > INT32_MAX) {
        *why = libraryError("not rewritten");
        clearErrors();
        editor.finished(false);
        return RewriteOutcome::kRefused;
    }
    auto* out = static_cast<uint8_t*>(hook->allocate(static_cast<uint32_t>(size)));
    if (out == nullptr) {
        *why = "no memory for the rewritten class";
        editor.finished(false);
        return RewriteOutcome::kRefused;
    }
    if (cls->write(size, reinterpret_cast<char*>(out)) != 1 || HasError()) {
        // The allocation belongs to the agent's hook, which releases what the VM does not take.
        *why = libraryError("not written");
        clearErrors();
        editor.finished(false);
        return RewriteOutcome::kRefused;
    }
    hook->newBytes = out;
    hook->newLength = static_cast<int32_t>(size);
    editor.finished(true);
    return RewriteOutcome::kRewritten;
}

}  // namespace zvclient
