// Rewriting a loading class at the agent's class-load hook with libkodex. The class is read from a
// private copy of the hook's current bytes (what an earlier client made of it, or the VM's own), a
// MethodEditor edits each method that has code, and the new class is written into memory from the
// hook's allocator, which the agent hands to the VM. Whatever libkodex refuses leaves the class as it
// came, with the reason. libkodex keeps its state per thread, so loader threads rewrite at once; an
// editor is made for one class and shares with others only what it says it does.
#ifndef ZVCLIENT_CLASS_REWRITE_H
#define ZVCLIENT_CLASS_REWRITE_H

#include <stdint.h>

#include <string>

#include "zvapi.h"

class JB_ClassInfo;
class JB_Code;
class JB_MethodInfo;

namespace zvclient {

struct ClassFacts {
    std::string name;        // internal form, with slashes
    std::string sourceFile;  // from the SourceFile attribute; empty without one
    uint16_t majorVersion = 0;
    bool isInterface = false;
};

class MethodEditor {
  public:
    virtual ~MethodEditor() = default;
    // Once the class is read: false leaves it untouched.
    virtual bool wantClass(const ClassFacts& facts) = 0;
    // Every method with code, in class-file order, before any is edited: what an edit needs to know of
    // the whole class (how many counters it has) is settled here.
    virtual void planMethod(JB_ClassInfo& cls, JB_MethodInfo& method, JB_Code& code) = 0;
    // Then each of them again, to edit. Edits only through libkodex; a failed libkodex call leaves its
    // error in the library's registry, which makes the whole class pass unchanged.
    virtual void editMethod(JB_ClassInfo& cls, JB_MethodInfo& method, JB_Code& code) = 0;
    // The class was written and handed on (true) or left as it came (false).
    virtual void finished(bool rewritten) = 0;
};

enum class RewriteOutcome { kNotWanted, kRewritten, kRefused };

// Rewrites the hook's class; *why gets the reason of a refusal, *facts what was read of the class.
RewriteOutcome rewriteAtHook(ZVAPI_ClassLoadHook* hook, MethodEditor& editor, ClassFacts* facts,
                             std::string* why);

// True for classes of the JDK and of this system, which are never rewritten: the agent's system class
// test (java/, javax/, sun/, com/sun/) plus jdk/ and com/vdx/zorvak/.
bool isPlatformClass(const std::string& internalName);

}  // namespace zvclient

#endif
