#include "class_roundtrip_body.h"

#include <sstream>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_Enumeration.h"
#include "JB_Instruction.h"
#include "JB_MethodInfo.h"
#include "error_registry.h"
#include "frame_placement.h"
#include "recovery_point.h"

namespace {

bool broken(std::string* what, const char* text) {
    if (what != nullptr) *what = text;
    return false;
}

// Questions a caller may ask of any valid model; failures must come back as failures, nothing else.
void question(JB_ClassInfo& model) {
    model.getName();
    model.getSuperClassName();
    if (JB_Enumeration* names = model.getInterfaceNames()) {
        while (names->hasMoreElements()) names->nextElement();
    }
    model.findMethod("main");
    model.hasFinalizeMethod();
    // Every entry follows its indexes, fuzzed or not, without failing; names of the newer kinds too.
    JB_ConstantPool& pool = model.getConstantPool();
    for (uint32_t i = 0; i < pool.getSize(); ++i) {
        const JB_ConstantPoolEntry& e = pool[static_cast<uint16_t>(i)];
        const bool valid = e.isValid();
        const JB_ConstantPoolType tag = e.getTag();
        if (tag == CONSTANT_MethodHandle) e.getClassName();
        if (tag == CONSTANT_MethodHandle || tag == CONSTANT_Dynamic || tag == CONSTANT_InvokeDynamic ||
            tag == CONSTANT_Module || tag == CONSTANT_Package)
            e.getName();
        if (valid && (tag == CONSTANT_Dynamic || tag == CONSTANT_InvokeDynamic || tag == CONSTANT_MethodType))
            e.getSignature().getText();
    }
    model.sizeOf();
    std::ostringstream text;
    text << model;
}

bool writeModel(JB_ClassInfo& model, std::vector<char>& out) {
    const unsigned long length = model.getWriteLength();
    out.assign(length, 0);
    return length != 0 && model.write(length, out.data()) == 1;
}

// Inserts an entry call, an exit call before every return and a line call at every line start into
// every method, as an instrumenting client does.
void insertEverywhere(JB_ClassInfo& model) {
    JB_Enumeration* methods = model.getMethods();
    while (methods->hasMoreElements()) {
        JB_MethodInfo* m = static_cast<JB_MethodInfo*>(methods->nextElement());
        JB_Code* code = m->getCode();
        if (code == nullptr || code->getInstructionList().isEmpty()) continue;
        if (code->getRemainingCapacity() < 8 * static_cast<long>(code->getLineStarts().getCount() + 2))
            continue;
        code->addBefore("fuzz/R", "enter", JB_Signature("(Ljava/lang/String;)V"), "entry");
        for (JB_LinkList::Node* n = code->getLineStarts().getFirstNode(); n != nullptr;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            JB_Instruction* at = static_cast<JB_Instruction*>(n->data);
            at->addBefore("fuzz/R", "line", JB_Signature("(I)V"), static_cast<int>(at->getLineNumber()));
        }
        code->addAfter("fuzz/R", "exit", JB_Signature("()V"), static_cast<void*>(nullptr));
    }
}

bool parsesAgain(std::vector<char>& bytes) {
    JB_ClassInfo again(static_cast<long>(bytes.size()), bytes.data(), false);
    return again.isValid() != 0;
}

// A class with calls inserted either is refused as a whole or writes a class that parses, and its
// second write equals its first.
bool insertionPath(std::vector<char>& input, std::string* what) {
    std::vector<char> first, second;
    JB_ClassInfo model(static_cast<long>(input.size()), input.data(), true);
    if (!model.isValid()) return true;
    // The buffers and the model live out here; the guarded steps hold nothing with a destructor.
    bool refused = false;
    auto edit = [&] {
        insertEverywhere(model);
        refused = !writeModel(model, first);  // a refused layout writes nothing
        if (!refused && !writeModel(model, second)) second.clear();
    };
    if (!kodex::runRecoverable(edit)) refused = true;
    if (refused) return true;
    if (second != first) return broken(what, "a second write of edited code differs");
    if (!parsesAgain(first)) return broken(what, "the instrumented class does not parse");
    // Frames and local-variable scopes that sat on instructions still do after the insertions.
    const std::vector<bool> placedBefore = kodex_fuzz::placementByMethod(input);
    const std::vector<bool> placedAfter = kodex_fuzz::placementByMethod(first);
    for (size_t i = 0; i < placedBefore.size() && i < placedAfter.size(); ++i)
        if (placedBefore[i] && !placedAfter[i])
            return broken(what, "a frame or local-variable scope left its instruction");
    return true;
}

}  // namespace

bool fuzzClassRoundtrip(const uint8_t* data, size_t size, std::string* what) {
    if (size == 0) return true;
    std::vector<char> input(data, data + size);
    std::vector<char> first, second;
    {
        JB_ClassInfo model(static_cast<long>(input.size()), input.data(), false);
        if (!model.isValid()) {
            while (HasError()) JB_ClearLastError();
            return true;
        }
        if (!writeModel(model, first)) return broken(what, "a valid class could not be written");
        question(model);
    }
    {
        JB_ClassInfo again(static_cast<long>(first.size()), first.data(), false);
        if (!again.isValid()) return broken(what, "the written class does not parse");
        if (!writeModel(again, second)) return broken(what, "the written class could not be written again");
    }
    while (HasError()) JB_ClearLastError();
    if (second != first) return broken(what, "the second write differs from the first");
    const bool inserted = insertionPath(input, what);
    while (HasError()) JB_ClearLastError();
    return inserted;
}
