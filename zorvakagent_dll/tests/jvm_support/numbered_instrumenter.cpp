/*
 * Inserts static calls into each method with code of one class: entry with the method's number,
 * exit at returns, and line calls with the line number. The class is parsed into a libkodex model,
 * edited method by method and written out at its new length. Errors are kept by the library rather
 * than thrown, so each stage runs only while none is pending, and a failure at any stage ends in
 * an empty output and a note. A single method without room is skipped, and the rest of the class
 * goes on.
 */
#include "numbered_instrumenter.h"

#include <cstdint>
#include <memory>
#include <string>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_Instruction.h"
#include "JB_LinkList.h"
#include "JB_MethodInfo.h"
#include "JB_Signature.h"
#include "error_registry.h"
#include "zvapi.h"

namespace {

// Bytes of one call taking an int: its push (bipush, sipush or ldc) and the invokestatic.
long intCallSize(long value) {
    // For example, 100 fits bipush: 2 + 3 = 5 bytes. 1000 does not: 3 + 3 = 6 bytes.
    return (value >= -128 && value <= 127 ? 2 : 3) + 3;
}
constexpr long kPlainCallSize = 3;

JB_LinkList::Node* nextNode(JB_LinkList::Node* n) {
    return static_cast<JB_LinkList::Node*>(n->next);
}

class NumberedInstrumenter {
  public:
    NumberedInstrumenter(const InstrumentTargets& t, InstrumentResult& r) : targets_(t), result_(r) {}

    // Every operation of the library arms its own recovery point: a failed check leaves an error.
    void instrument(JB_ClassInfo& cls) {
        const char* className = cls.getName();
        if (className == nullptr) return;
        JB_Enumeration* methods = cls.getMethods();
        // A pending error ends the loop, as later edits would work on a model that will not be
        // written.
        while (methods->hasMoreElements() && !HasError()) {
            auto* m = static_cast<JB_MethodInfo*>(methods->nextElement());
            if (m->hasCode()) instrumentMethod(className, *m);
        }
    }

  private:
    void instrumentMethod(const char* className, JB_MethodInfo& method) {
        JB_Code& code = *method.getCode();
        const JB_LinkList& instrs = code.getInstructionList();
        if (instrs.isEmpty()) return;
        std::string name = method.getName();
        std::string descriptor = method.getSignature().getText();
        long returns = 0;
        for (JB_LinkList::Node* n = instrs.getFirstNode(); n; n = nextNode(n))
            if (static_cast<JB_Instruction*>(n->data)->getType() == IT_RETURN) ++returns;
        // Reserved before the room check because the size of the push depends on the number; a
        // method skipped below has already had its number reserved.
        const int32_t number = AG_ReserveMethodNumber(className, name.c_str(), descriptor.c_str());
        long need = intCallSize(number) + returns * kPlainCallSize;
        if (targets_.line.present())
            for (JB_LinkList::Node* n = code.getLineStarts().getFirstNode(); n; n = nextNode(n))
                need += intCallSize(static_cast<JB_Instruction*>(n->data)->getLineNumber());
        // Computed in unsigned long: a method already at 65535 gives 65536 and is skipped, where
        // an unsigned short would wrap to 0.
        unsigned long stack = code.getMaxStack() + 1UL;
        // All limits are checked before the first edit, so a skipped method is not left half
        // instrumented.
        if (number < 0 || need > code.getRemainingCapacity() || stack > 65535) {
            ++result_.skippedMethods;
            result_.notes.push_back("method " + std::string(className) + "." + name + descriptor +
                                    " left unchanged: " + (number < 0 ? "no number" : "not enough room"));
            return;
        }
        uintptr_t argument = static_cast<uint32_t>(number);
        code.addBefore(cls(targets_.entry), fn(targets_.entry), sig(targets_.entry), &argument);
        if (targets_.line.present()) {
            for (JB_LinkList::Node* n = code.getLineStarts().getFirstNode(); n; n = nextNode(n)) {
                auto* at = static_cast<JB_Instruction*>(n->data);
                uintptr_t line = at->getLineNumber();
                at->addBefore(cls(targets_.line), fn(targets_.line), sig(targets_.line), &line);
            }
        }
        // A method that only throws or loops has no return to attach the exit call to.
        if (targets_.exit.present() && returns > 0)
            code.addAfter(cls(targets_.exit), fn(targets_.exit), sig(targets_.exit), nullptr);
        // Each inserted call consumes its one argument at once: one more slot covers every insertion.
        code.setMaxStack(static_cast<unsigned short>(stack));
        ++result_.methods;
    }

    static const char* cls(const CallTarget& t) { return t.className.c_str(); }
    static const char* fn(const CallTarget& t) { return t.methodName.c_str(); }
    static JB_Signature sig(const CallTarget& t) { return JB_Signature(t.descriptor.c_str()); }

    // Both references are borrowed; the instrumenter lives for one statement of
    // instrumentClassNumbered, which outlasts neither.
    const InstrumentTargets& targets_;
    InstrumentResult& result_;
};

}  // namespace

InstrumentResult instrumentClassNumbered(std::vector<char>& bytes, const InstrumentTargets& targets,
                                         std::vector<char>& out) {
    InstrumentResult result;
    // Returns without a note, which rewriteAtHook turns into an empty reason.
    if (bytes.empty() || !targets.entry.present()) return result;
    while (HasError()) JB_ClearLastError();
    // A private copy: an edit writes new branch offsets into the bytes it was read from.
    std::unique_ptr<JB_ClassInfo> cls(new JB_ClassInfo(static_cast<long>(bytes.size()), bytes.data(), true));
    cls->parse();
    if (!HasError()) NumberedInstrumenter(targets, result).instrument(*cls);
    if (!HasError()) {
        // Asked for after the edits, so the buffer has room for the inserted calls.
        unsigned long length = cls->getWriteLength();
        out.assign(length, 0);
        result.written = !HasError() && cls->write(length, out.data()) == 1;
    }
    if (!result.written) {
        result.notes.push_back(std::string("class copied unchanged: ") +
                               (HasError() && JB_GetLastError().msg != nullptr ? JB_GetLastError().msg
                                                                               : "rejected by the library"));
        // Methods already counted were edited only in the model that is now dropped, so they do
        // not count as instrumented.
        result.methods = 0;
        out.clear();
    }
    return result;
}
