// Per-class instrumentation: entry, exit and line calls inserted through libkodex, max stack raised by
// what the inserted pushes need, remaining capacity checked before any method is touched.
#include "instrument_class.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_Instruction.h"
#include "JB_LinkList.h"
#include "JB_MethodInfo.h"
#include "JB_Signature.h"
#include "error_registry.h"
#include "recovery_point.h"

bool CallTarget::parse(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string qualified = text.substr(0, colon);
    descriptor = text.substr(colon + 1);
    size_t dot = qualified.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == qualified.size() || descriptor.empty())
        return false;
    className = qualified.substr(0, dot);
    methodName = qualified.substr(dot + 1);
    for (char& c : className)
        if (c == '.') c = '/';
    return true;
}

namespace {

const char kStringDescriptor[] = "(Ljava/lang/String;)V";

bool takesName(const CallTarget& t) {
    return t.descriptor == kStringDescriptor;
}

// Bytes one call takes: its argument push and the invokestatic.
long callSize(const CallTarget& t, long intArgument) {
    long push = 0;
    if (takesName(t)) push = 3;  // ldc or ldc_w
    if (t.descriptor == "(I)V")
        push = (intArgument >= -128 && intArgument <= 127) ? 2 : (intArgument <= 32767 ? 3 : 3);
    return push + 3;
}

struct MethodPlan {
    JB_MethodInfo* method;
    JB_Code* code;
    std::string name;  // "class.method descriptor" for the String argument
};

class ClassInstrumenter {
  public:
    ClassInstrumenter(const InstrumentTargets& t, InstrumentResult& r) : targets(t), result(r) {}

    // Runs under the caller's recovery point.
    void instrument(JB_ClassInfo& cls) {
        std::string className = cls.getName();
        JB_Enumeration* methods = cls.getMethods();
        while (methods->hasMoreElements()) {
            JB_MethodInfo* m = static_cast<JB_MethodInfo*>(methods->nextElement());
            if (!m->hasCode()) continue;
            MethodPlan plan{m, m->getCode(), className + "." + m->getName() + m->getSignature().getText()};
            instrumentMethod(plan);
        }
    }

    std::vector<std::string> keep;  // texts handed to the library as String arguments

  private:
    void instrumentMethod(MethodPlan& p) {
        JB_Code& code = *p.code;
        const JB_LinkList& instrs = code.getInstructionList();
        if (instrs.isEmpty()) return;
        long need = 0;
        long returns = 0;
        for (JB_LinkList::Node* n = instrs.getFirstNode(); n; n = static_cast<JB_LinkList::Node*>(n->next))
            if (static_cast<JB_Instruction*>(n->data)->getType() == IT_RETURN) ++returns;
        if (targets.entry.present()) need += callSize(targets.entry, 0);
        if (targets.exit.present()) need += returns * callSize(targets.exit, 0);
        if (targets.line.present())
            for (JB_LinkList::Node* n = code.getLineStarts().getFirstNode(); n;
                 n = static_cast<JB_LinkList::Node*>(n->next))
                need += callSize(targets.line, static_cast<JB_Instruction*>(n->data)->getLineNumber());
        unsigned long stack = code.getMaxStack() + 1UL;
        if (need > code.getRemainingCapacity() || stack > 65535) {
            ++result.skippedMethods;
            result.notes.push_back("method " + p.name + " left unchanged: not enough room for the calls");
            return;
        }
        keep.push_back(p.name);
        uintptr_t nameSlot = reinterpret_cast<uintptr_t>(keep.back().c_str());
        if (targets.entry.present())
            code.addBefore(cls(targets.entry), name(targets.entry), sig(targets.entry),
                           args(targets.entry, &nameSlot));
        if (targets.line.present()) {
            for (JB_LinkList::Node* n = code.getLineStarts().getFirstNode(); n;
                 n = static_cast<JB_LinkList::Node*>(n->next)) {
                JB_Instruction* at = static_cast<JB_Instruction*>(n->data);
                uintptr_t line = at->getLineNumber();
                at->addBefore(cls(targets.line), name(targets.line), sig(targets.line),
                              args(targets.line, &line));
            }
        }
        if (targets.exit.present() && returns > 0)
            code.addAfter(cls(targets.exit), name(targets.exit), sig(targets.exit),
                          args(targets.exit, &nameSlot));
        // Each inserted call consumes its one argument at once: one more slot covers every insertion point.
        code.setMaxStack(static_cast<unsigned short>(stack));
        ++result.methods;
    }

    static const char* cls(const CallTarget& t) { return t.className.c_str(); }
    static const char* name(const CallTarget& t) { return t.methodName.c_str(); }
    static JB_Signature sig(const CallTarget& t) { return JB_Signature(t.descriptor.c_str()); }
    static void* args(const CallTarget& t, uintptr_t* slot) {
        return t.descriptor == "()V" ? static_cast<void*>(nullptr) : static_cast<void*>(slot);
    }

    const InstrumentTargets& targets;
    InstrumentResult& result;
};

bool isTargetClass(const InstrumentTargets& t, const char* name) {
    return t.entry.className == name || t.exit.className == name || t.line.className == name;
}

}  // namespace

InstrumentResult instrumentClass(std::vector<char>& bytes, const InstrumentTargets& targets,
                                 std::vector<char>& out) {
    InstrumentResult result;
    if (bytes.empty()) {
        result.notes.push_back("empty class file copied unchanged");
        return result;
    }
    // The model reads a private copy: an edit writes new branch offsets into the bytes it was read from.
    std::unique_ptr<JB_ClassInfo> cls(new JB_ClassInfo(static_cast<long>(bytes.size()), bytes.data(), true));
    ClassInstrumenter instrumenter(targets, result);
    static jmp_buf env;
    while (HasError()) JB_ClearLastError();
    if (setjmp(env) == 0) {
        JB_setJumpenv(&env);
        cls->parse();
        if (isTargetClass(targets, cls->getName())) {
            JB_setJumpenv(nullptr);
            result.notes.push_back(std::string("class ") + cls->getName() +
                                   " receives the calls: copied unchanged");
            return result;
        }
        instrumenter.instrument(*cls);
        unsigned long length = cls->getWriteLength();
        out.assign(length, 0);
        result.written = cls->write(length, out.data()) == 1;
    } else {
        result.written = false;
    }
    JB_setJumpenv(nullptr);
    if (!result.written) {
        std::string why = HasError() && JB_GetLastError().msg != nullptr ? JB_GetLastError().msg
                                                                         : "rejected by the library";
        result.notes.push_back("class copied unchanged: " + why);
        result.methods = 0;
        out.clear();
    }
    return result;
}
