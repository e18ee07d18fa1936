// Per-class instrumentation: entry, exit and line calls inserted through libkodex, max stack raised by
// what the inserted pushes need, each method's new layout checked before the next method is touched.
//
// Every libkodex call runs inside a guarded body (JB_runRecoverable) whose frames hold only plain values:
// strings, vectors and the notes live in ClassRun, in the caller's frame, and are built outside the
// guarded calls, so a failed check never jumps over a destructor.
#include "instrument_class.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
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
const char kIntDescriptor[] = "(I)V";
const char kNoArguments[] = "()V";

// Code bytes of one inserted call: its argument push, then the invokestatic (3 bytes).
const long kInvokeSize = 3;
const long kLoadConstantSize = 3;  // ldc_w: the String or Integer constant may lie past index 255
const long kBipushSize = 2;
const long kSipushSize = 3;

// Call texts in C form, taken from the targets before any guarded call.
struct CallPlan {
    const char* className;
    const char* methodName;
    const char* descriptor;
    bool present;
    bool takesName;  // the String argument "class.method descriptor"
    bool takesLine;  // the int argument: the line number

    explicit CallPlan(const CallTarget& t)
        : className(t.className.c_str()),
          methodName(t.methodName.c_str()),
          descriptor(t.descriptor.c_str()),
          present(t.present()),
          takesName(t.descriptor == kStringDescriptor),
          takesLine(t.descriptor == kIntDescriptor) {}

    bool pushes() const { return present && (takesName || takesLine); }

    // The class's Methodref of the target, found (or added) on first use: where the named insertion
    // would have found it, so the constants come in the same order.
    uint16_t ref(JB_ClassInfo& model) {
        if (methodref == 0)
            methodref =
                model.getConstantPool().getConstantMethodref(className, methodName, JB_Signature(descriptor));
        return methodref;
    }
    uint16_t methodref = 0;

    long size(long line) const {
        long push = 0;
        if (takesName) push = kLoadConstantSize;
        if (takesLine)
            push = line >= -128 && line <= 127 ? kBipushSize
                   : line <= 32767             ? kSipushSize
                                               : kLoadConstantSize;
        return push + kInvokeSize;
    }
};

enum class MethodOutcome { Instrumented, NoRoom, StackFull, Refused };

struct MethodRun {
    JB_MethodInfo* method;
    const char* text;  // "class.method descriptor" in the model's buffer
    MethodOutcome outcome;
};

// Everything the guarded bodies read and write. Built before the first guarded call.
struct ClassRun {
    CallPlan entry, exit, line;
    JB_ClassInfo* model;
    const char* className = nullptr;
    uint32_t methodCount = 0;
    bool isTarget = false;
    unsigned long length = 0;
    char* out = nullptr;
    bool written = false;
    std::vector<MethodRun> methods;  // reserved outside the guarded calls: appending there never allocates
    MethodRun* current = nullptr;

    ClassRun(const InstrumentTargets& t, JB_ClassInfo* m)
        : entry(t.entry), exit(t.exit), line(t.line), model(m) {}
};

bool sameName(const CallPlan& p, const char* name) {
    return p.present && std::strcmp(p.className, name) == 0;
}

// Parses the class and reads what the run needs from it.
void readClass(void* context) {
    ClassRun& run = *static_cast<ClassRun*>(context);
    run.model->parse();
    run.className = run.model->getName();
    if (run.className == nullptr) return;
    run.isTarget = sameName(run.entry, run.className) || sameName(run.exit, run.className) ||
                   sameName(run.line, run.className);
    run.methodCount = run.model->getMethodCount();
}

// "class.method descriptor" in the model's own buffer, which lives as long as the model.
const char* methodText(JB_ClassInfo& model, const char* cls, JB_MethodInfo& m) {
    const char* name = m.getName();
    const char* sig = m.getSignature().getText();
    size_t a = std::strlen(cls), b = std::strlen(name), c = std::strlen(sig);
    char* text = model.bufferString(a + 1 + b + c + 1);
    if (text == nullptr) return nullptr;
    std::memcpy(text, cls, a);
    text[a] = '.';
    std::memcpy(text + a + 1, name, b);
    std::memcpy(text + a + 1 + b, sig, c + 1);
    return text;
}

void listMethods(void* context) {
    ClassRun& run = *static_cast<ClassRun*>(context);
    JB_Enumeration* methods = run.model->getMethods();
    while (methods->hasMoreElements()) {
        JB_MethodInfo* m = static_cast<JB_MethodInfo*>(methods->nextElement());
        if (!m->hasCode()) continue;
        run.methods.push_back(
            MethodRun{m, methodText(*run.model, run.className, *m), MethodOutcome::Refused});
    }
}

template <typename F>
void forEachNode(const JB_LinkList& list, F f) {
    for (JB_LinkList::Node* n = list.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next))
        f(static_cast<JB_Instruction*>(n->data));
}

void* argumentsOf(const CallPlan& p, uintptr_t* slot) {
    return p.takesName || p.takesLine ? static_cast<void*>(slot) : nullptr;
}

// Inserts the calls into one method and lays its code out; a failed check ends the body, and the
// caller drops the method's edits.
void instrumentMethod(void* context) {
    ClassRun& run = *static_cast<ClassRun*>(context);
    MethodRun& m = *run.current;
    JB_Code& code = *m.method->getCode();
    const JB_LinkList& instrs = code.getInstructionList();
    if (instrs.isEmpty()) {
        m.outcome = MethodOutcome::NoRoom;
        return;
    }
    long need = 0;
    const long returns = static_cast<long>(code.getInstructionsOfType(IT_RETURN).getCount());
    if (run.entry.present) need += run.entry.size(0);
    if (run.exit.present) need += returns * run.exit.size(0);
    if (run.line.present)
        forEachNode(code.getLineStarts(),
                    [&](JB_Instruction* i) { need += run.line.size(i->getLineNumber()); });
    if (need > code.getRemainingCapacity()) {
        m.outcome = MethodOutcome::NoRoom;
        return;
    }
    // Each inserted call consumes its one argument at once: one more slot covers every insertion point.
    const bool pushes = run.entry.pushes() || run.exit.pushes() || run.line.pushes();
    const unsigned long stack = code.getMaxStack() + (pushes ? 1UL : 0UL);
    if (stack > 65535) {
        m.outcome = MethodOutcome::StackFull;
        return;
    }
    uintptr_t nameSlot = reinterpret_cast<uintptr_t>(m.text);
    if (run.entry.present) code.addBefore(run.entry.ref(*run.model), argumentsOf(run.entry, &nameSlot));
    if (run.line.present) {
        forEachNode(code.getLineStarts(), [&](JB_Instruction* at) {
            uintptr_t line = at->getLineNumber();
            at->addBefore(run.line.ref(*run.model), argumentsOf(run.line, &line));
        });
    }
    if (run.exit.present && returns > 0)
        code.addAfter(run.exit.ref(*run.model), argumentsOf(run.exit, &nameSlot));
    // The new layout (branches widened where they outgrow their offsets) is settled here, so a method
    // that cannot be laid out is refused alone.
    if (code.getWriteLength() == 0) return;
    if (pushes) code.setMaxStack(static_cast<unsigned short>(stack));
    m.outcome = MethodOutcome::Instrumented;
}

void dropEdits(void* context) {
    static_cast<ClassRun*>(context)->current->method->getCode()->discardEdits();
}

void measureClass(void* context) {
    ClassRun& run = *static_cast<ClassRun*>(context);
    run.length = run.model->getWriteLength();
}

void writeClass(void* context) {
    ClassRun& run = *static_cast<ClassRun*>(context);
    run.written = run.model->write(run.length, run.out) == 1;
}

// The newest failure on record, emptying the registry; "rejected by the library" without one.
std::string takeFailure() {
    std::string why = "rejected by the library";
    if (HasError()) {
        errorMsg e = JB_GetLastError();
        if (e.msg != nullptr && e.msg[0] != '\0') why = e.msg;
    }
    while (HasError()) JB_ClearLastError();
    return why;
}

bool poolFull(const JB_ClassInfo& model) {
    return model.getConstantPool().getSize() >= JB_ConstantPool::MAX_POSITIONS;
}

const char kPoolFull[] = "the calls would take the constant pool past 65535 entries";

}  // namespace

InstrumentResult instrumentClass(std::vector<char>& bytes, const InstrumentTargets& targets,
                                 std::vector<char>& out) {
    InstrumentResult result;
    if (bytes.empty()) {
        result.notes.push_back("empty class file copied unchanged");
        return result;
    }
    while (HasError()) JB_ClearLastError();
    // The model reads a private copy: an edit writes new branch offsets into the bytes it was read from.
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), true);
    ClassRun run(targets, &model);
    auto refuse = [&](const std::string& why) {
        result.notes.push_back("class copied unchanged: " + why);
        result.methods = 0;
        result.skippedMethods = 0;
        out.clear();
        return result;
    };
    if (!JB_runRecoverable(readClass, &run)) return refuse(takeFailure());
    if (run.className == nullptr) return refuse("the class has no readable name");
    if (run.isTarget) {
        result.notes.push_back(std::string("class ") + run.className +
                               " receives the calls: copied unchanged");
        return result;
    }
    run.methods.reserve(run.methodCount);
    if (!JB_runRecoverable(listMethods, &run)) return refuse(takeFailure());
    for (MethodRun& m : run.methods) {
        run.current = &m;
        if (JB_runRecoverable(instrumentMethod, &run) && m.outcome == MethodOutcome::Instrumented) {
            ++result.methods;
            continue;
        }
        if (poolFull(model)) return refuse(kPoolFull);
        const bool refused = m.outcome == MethodOutcome::Refused;
        const std::string why = refused ? takeFailure() : "";
        if (!JB_runRecoverable(dropEdits, &run)) return refuse(takeFailure());
        ++result.skippedMethods;
        const char* what = m.outcome == MethodOutcome::NoRoom ? "not enough room for the calls"
                           : m.outcome == MethodOutcome::StackFull
                               ? "max stack 65535 leaves no room for the pushes"
                               : nullptr;
        result.notes.push_back(std::string("method ") + (m.text != nullptr ? m.text : "?") +
                               " left unchanged: " + (what != nullptr ? what : why));
    }
    if (!JB_runRecoverable(measureClass, &run) || run.length == 0) return refuse(takeFailure());
    out.assign(run.length, 0);
    run.out = out.data();
    if (!JB_runRecoverable(writeClass, &run) || !run.written) return refuse(takeFailure());
    result.written = true;
    return result;
}
