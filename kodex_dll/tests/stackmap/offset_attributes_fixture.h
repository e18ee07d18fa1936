// Test fixture: one-method classes with chosen Code attributes, edits by inserting bipush or nop before
// chosen instructions, and the bodies of the written class's Code attributes by name.
#ifndef KODEX_TESTS_OFFSET_ATTRIBUTES_FIXTURE_H
#define KODEX_TESTS_OFFSET_ATTRIBUTES_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "JB_Attribute.h"
#include "JB_Code.h"
#include "JB_CodeAttribute.h"
#include "JB_Instruction.h"
#include "code_fixture.h"

namespace kodex_test {

using Bytes = std::vector<uint8_t>;
using Attributes = std::vector<std::pair<std::string, Bytes>>;

inline Bytes classWith(const Bytes& code, const Attributes& attributes, uint16_t major = 52) {
    MethodSpec m;
    m.descriptor = "(I)I";
    m.code = code;
    m.extraCodeAttributes = attributes;
    ClassBuilder b("T", major);
    b.addMethod(m);
    return b.build();
}

// The instruction starting at old offset pc.
inline JB_Instruction* instructionAt(JB_Code& code, long pc) {
    for (JB_LinkList::Node* n = code.getInstructionList().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        JB_Instruction* i = static_cast<JB_Instruction*>(n->data);
        if (i->getPC() == pc) return i;
    }
    return nullptr;
}

// Inserts count 2-byte bipush instructions before the instruction at pc.
inline void insertBefore(JB_Code& code, long pc, int count) {
    JB_Instruction push(OPC_BIPUSH);
    push.setSignedOperand(1, 7);
    for (int k = 0; k < count; ++k) instructionAt(code, pc)->addBefore(push);
}

// Bodies of the Code attributes of method m, in written order.
inline Attributes codeAttributesOf(const Bytes& classBytes) {
    Attributes out;
    LoadedClass c(classBytes);
    if (c.code == nullptr) return out;
    for (JB_LinkList::Node* n = c.code->getCodeAttributes().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_CodeAttribute* a = static_cast<const JB_CodeAttribute*>(n->data);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(a->JB_Attribute::getAttribute());
        out.push_back({a->getName(), Bytes(b, b + a->JB_Attribute::getAttributeLength())});
    }
    return out;
}

inline Bytes attributeOf(const Bytes& classBytes, const std::string& name) {
    for (auto& a : codeAttributesOf(classBytes))
        if (a.first == name) return a.second;
    return {};
}

}  // namespace kodex_test

#endif
