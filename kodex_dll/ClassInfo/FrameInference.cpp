// Running straight-line bytecode over verification types, the way the verifier does between frames.
#include "FrameInference.h"

#include <string.h>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_ConstantDynamic.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"
#include "JB_MethodInfo.h"
#include "JB_Signature.h"

namespace {

using VT = VerificationType;

// Derives the types of locals and stack at the instruction after a conditional branch, from a
// known earlier frame. fallThrough unpacks that frame into slots and stack, lets step apply the
// instructions from there up to the branch, and packs the result again. step turns an opcode into
// pops and pushes, with load, store, component and invoke for cases that depend on slots, arrays
// or descriptors. initialFrame supplies the frame at offset 0. slots and stack are members that
// fallThrough resets, so an object does one derivation at a time; a false result means that out
// holds no usable frame.
const char kString[] = "java/lang/String";
const char kClass[] = "java/lang/Class";
const char kMethodType[] = "java/lang/invoke/MethodType";
const char kMethodHandle[] = "java/lang/invoke/MethodHandle";
const char kObject[] = "java/lang/Object";
const char kInit[] = "<init>";

// newarray's element codes 4 (boolean) to 11 (long) and the array descriptors they make.
const char* const kPrimitiveArrays[] = {"[Z", "[C", "[F", "[D", "[B", "[S", "[I", "[J"};
const unsigned kFirstArrayCode = 4;

VT named(const char* text) {
    return VT::named(text, static_cast<uint16_t>(strlen(text)));
}

// The type a field descriptor (or a method's return type) at text pushes; Top for V or a malformed one.
VT typeOf(const char* text, bool* ok) {
    unsigned long length = 0;
    switch (text[0]) {
        case 'B':
        case 'C':
        case 'I':
        case 'S':
        case 'Z':
            // boolean, byte, char and short are ints to the verifier.
            return VT::of(VT::Integer);
        case 'F':
            return VT::of(VT::Float);
        case 'J':
            return VT::of(VT::Long);
        case 'D':
            return VT::of(VT::Double);
        case 'L':
            if (!JB_Signature::measure(text, &length) || length < 3) break;
            // Ljava/lang/Object; measures 18, and dropping the L and the semicolon leaves the 16
            // characters of the class name.
            return VT::named(text + 1, static_cast<uint16_t>(length - 2));
        case '[':
            if (!JB_Signature::measure(text, &length)) break;
            // An array type is named by its whole descriptor, such as [I.
            return VT::named(text, static_cast<uint16_t>(length));
        default:
            break;
    }
    *ok = false;
    return VT::of(VT::Top);
}

// The descriptor text of a member reference or dynamic constant, through its NameAndType; null when the
// indexes lead elsewhere.
const char* descriptorOf(const JB_ConstantPool& pool, uint16_t index) {
    const JB_ConstantPoolEntry& e = pool[index];
    uint16_t natIndex = 0;
    switch (e.getTag()) {
        case CONSTANT_Fieldref:
        case CONSTANT_Methodref:
        case CONSTANT_InterfaceMethodref:
            natIndex = static_cast<const JB_ConstantRef&>(e).getNameAndTypeIndex();
            break;
        case CONSTANT_Dynamic:
        case CONSTANT_InvokeDynamic:
            natIndex = static_cast<const JB_ConstantBootstrapRef&>(e).getNameAndTypeIndex();
            break;
        default:
            return nullptr;
    }
    const JB_ConstantPoolEntry& nat = pool[natIndex];
    if (nat.getTag() != CONSTANT_NameAndType) return nullptr;
    const JB_ConstantPoolEntry& d =
        pool[static_cast<const JB_ConstantNameAndType&>(nat).getDescriptorIndex()];
    return d.getTag() == CONSTANT_Utf8 ? d.getUtf8() : nullptr;
}

bool isCategory2(const VT& t) {
    return t.isTwoWords();
}

}  // namespace

// An Object type carries either a name or the pool index of a Class entry; both lead to a text
// here. Read the text by *length, not up to a NUL; *length is set just when the result is not
// null.
const char* verificationTypeName(const JB_ConstantPool& pool, const VerificationType& t, uint16_t* length) {
    if (t.tag != VT::Object) return nullptr;
    if (t.name != nullptr) {
        *length = t.length;
        return t.name;
    }
    const char* name = pool[t.index].getTag() == CONSTANT_Class ? pool[t.index].getClassName() : nullptr;
    if (name != nullptr) *length = static_cast<uint16_t>(strlen(name));
    return name;
}

// Builds the frame on method entry from the receiver and the descriptor. Locals hold one entry per
// value, so a static (IJ[B)V gives Integer, Long and the array [B; fallThrough adds the second
// slot of the long.
void FrameInference::initialFrame(const JB_Code& code, StackMapFrameState& out) {
    out.offset = 0;
    out.locals.clear();
    out.stack.clear();
    const JB_MethodInfo* method = static_cast<const JB_MethodInfo*>(code.getMember());
    const JB_ClassInfo* cls = code.getOwningClass();
    if (!method->getAccessFlags().isStatic()) {
        const char* name = method->getName();
        const char* clsName = cls->getName();
        // In a constructor, this stays uninitialized until another constructor has been called on
        // it. Object has no superclass constructor to call, so its own starts with an initialized
        // object.
        const bool constructing = name != nullptr && strcmp(name, kInit) == 0 &&
                                  !(clsName != nullptr && strcmp(clsName, kObject) == 0);
        out.locals.push_back(constructing ? VT::of(VT::UninitializedThis)
                                          : VT::of(VT::Object, cls->getNameIndex()));
    }
    const char* p = method->getSignature().getText();
    if (*p != '(') return;
    for (++p; *p != ')' && *p != '\0';) {
        unsigned long length = 0;
        if (!JB_Signature::measure(p, &length) || length == 0) return;
        bool ok = true;
        out.locals.push_back(typeOf(p, &ok));
        p += length;
    }
}

// branch must be an instruction of this list, as it is matched by address, and start.offset the
// position of an instruction at or before it; otherwise the walk ends with false. When start is
// right at the branch, no step is run.
bool FrameInference::fallThrough(const JB_Code& code, const StackMapFrameState& start,
                                 const JB_Instruction& branch, StackMapFrameState& out) {
    failed = false;
    slots.clear();
    for (const VT& t : start.locals) {
        // A frame of Object, Long, Integer becomes the slots Object, Long, Top, Integer, so that a
        // slot number from the code can index them directly.
        slots.push_back(t);
        if (t.isTwoWords()) slots.push_back(VT::of(VT::Top));
    }
    stack = start.stack;
    bool running = false;
    for (JB_LinkList::Node* n = code.getInstructionList().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(n->data);
        if (i->getPC() == static_cast<long>(start.offset)) running = true;
        if (!running) continue;
        if (i == &branch) {
            // The branch consumes its operands either way: one value, or two for the comparisons.
            const OpcodeType op = i->getOpcode();
            // These are if_icmp<cond> and if_acmp<cond>; other opcodes are taken to pop one value,
            // as if<cond>, ifnull and ifnonnull do.
            const bool two = op >= 159 && op <= 166;
            if (!pop(two ? 2 : 1)) return false;
            out.offset = static_cast<uint32_t>(i->getPC() + i->getLength());
            out.stack = stack;
            out.locals.clear();
            // Back to one entry per value: the slot after a long or double is skipped. Object,
            // Long, Top, Integer, Top yields Object, Long, Integer, as trailing Tops say no more
            // than absent locals.
            for (size_t k = 0; k < slots.size(); ++k) {
                out.locals.push_back(slots[k]);
                if (slots[k].isTwoWords()) ++k;
            }
            while (!out.locals.empty() && out.locals.back().tag == VT::Top) out.locals.pop_back();
            return true;
        }
        if (!step(code, *i) || failed) return false;
    }
    return false;
}

// n counts values, not words: a long or double is one stack entry. With too few entries the stack
// is left as it was.
bool FrameInference::pop(size_t n) {
    if (stack.size() < n) return false;
    stack.resize(stack.size() - n);
    return true;
}

// The slot's own type is pushed rather than expected, which keeps a Null or uninitialized
// reference as it is; for Object no tag is compared.
bool FrameInference::load(unsigned long slot, VT::Tag expected) {
    if (slot >= slots.size()) return false;
    const VT t = slots[slot];
    if (expected != VT::Object && t.tag != expected) return false;
    return push(t);
}

bool FrameInference::store(unsigned long slot, VT t) {
    const unsigned long needed = slot + (t.isTwoWords() ? 2 : 1);
    if (slots.size() < needed) slots.resize(needed, VT::of(VT::Top));
    // Writing into either half of a long or double leaves the other half unusable.
    if (slot > 0 && slots[slot - 1].isTwoWords()) slots[slot - 1] = VT::of(VT::Top);
    // With a long in slots 3 and 4, a store to 3 finds it here and makes 4 Top, while a store to 4
    // made 3 Top above. Both checks must come before the new type overwrites the slots.
    const unsigned long last = needed - 1;
    if (slots[last].isTwoWords() && last + 1 < slots.size()) slots[last + 1] = VT::of(VT::Top);
    slots[slot] = t;
    if (t.isTwoWords()) slots[slot + 1] = VT::of(VT::Top);
    return true;
}

bool FrameInference::pushDescriptor(const char* descriptor) {
    if (descriptor == nullptr) return false;
    if (descriptor[0] == 'V') return true;
    bool ok = true;
    VT t = typeOf(descriptor, &ok);
    return ok && push(t);
}

VerificationType FrameInference::component(const JB_ConstantPool& pool, VT array) const {
    if (array.tag == VT::Null) return array;
    uint16_t length = 0;
    const char* name = verificationTypeName(pool, array, &length);
    if (name == nullptr || length < 2 || name[0] != '[') return VT::of(VT::Top);
    if (name[1] == '[') return VT::named(name + 1, static_cast<uint16_t>(length - 1));
    if (name[1] == 'L' && length >= 4) return VT::named(name + 2, static_cast<uint16_t>(length - 3));
    return VT::of(VT::Top);
}

// After a constructor call, changes the receiver's remaining copies in slots and stack to the
// class it now has. new leaves its own position in the type's index, which leads back to that
// instruction and its class operand. Typical code is new, dup, invokespecial: the call consumes
// one copy and the other becomes usable here.
bool FrameInference::initialized(const JB_Code& code, VT receiver) {
    VT now;
    if (receiver.tag == VT::UninitializedThis) {
        now = VT::of(VT::Object, code.getOwningClass()->getNameIndex());
    } else if (receiver.tag == VT::Uninitialized) {
        const JB_Instruction* made = nullptr;
        for (JB_LinkList::Node* n = code.getInstructionList().getFirstNode(); n != nullptr && made == nullptr;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            const JB_Instruction* i = static_cast<const JB_Instruction*>(n->data);
            if (i->getPC() == receiver.index && i->getOpcode() == 187) made = i;
        }
        if (made == nullptr) return false;
        now = VT::of(VT::Object, static_cast<uint16_t>(made->getUnsignedOperand(1)));
    } else {
        return true;
    }
    // The index is compared too, so that objects from two new instructions, even of one class,
    // stay apart.
    auto same = [&](const VT& t) { return t.tag == receiver.tag && t.index == receiver.index; };
    for (VT& t : slots)
        if (same(t)) t = now;
    for (VT& t : stack)
        if (same(t)) t = now;
    return true;
}

// Takes the effect of a call from its descriptor: for invokevirtual with (IJ)Z it pops two
// arguments and the receiver, then pushes Integer.
bool FrameInference::invoke(const JB_Code& code, const JB_Instruction& i) {
    const JB_ConstantPool& pool = *code.getConstantPool();
    const OpcodeType op = i.getOpcode();
    const uint16_t index = static_cast<uint16_t>(i.getUnsignedOperand(1));
    const char* descriptor = descriptorOf(pool, index);
    if (descriptor == nullptr || descriptor[0] != '(') return false;
    size_t arguments = 0;
    const char* p = descriptor + 1;
    while (*p != ')') {
        unsigned long length = 0;
        if (*p == '\0' || !JB_Signature::measure(p, &length) || length == 0) return false;
        // One per argument, a long included, to match the stack's one entry per value.
        ++arguments;
        p += length;
    }
    if (!pop(arguments)) return false;
    if (op != 184 && op != 186) {  // invokestatic and invokedynamic have no receiver
        if (stack.empty()) return false;
        const VT receiver = top();
        pop();
        // invokespecial also calls private and superclass methods, so the name decides whether an
        // object gets initialized.
        if (op == 183) {
            const JB_ConstantPoolEntry& ref = pool[index];
            const char* name = ref.getName();
            if (name != nullptr && strcmp(name, kInit) == 0 && !initialized(code, receiver)) return false;
        }
    }
    return pushDescriptor(p + 1);
}

// One instruction's effect on the types. Anything that ends straight-line code (a jump, a return, a
// throw, a switch, a subroutine) or is not understood fails the derivation.
bool FrameInference::step(const JB_Code& code, const JB_Instruction& i) {
    const JB_ConstantPool& pool = *code.getConstantPool();
    const OpcodeType op = i.getOpcode();
    auto operand = [&]() { return i.getNumOperand() > 0 ? i.getUnsignedOperand(1) : 0ul; };
    auto unary = [&](VT::Tag result) { return pop(1) && push(VT::of(result)); };
    auto binary = [&](VT::Tag result) { return pop(2) && push(VT::of(result)); };
    // In the order in which the int, long, float and double forms of an opcode follow each other,
    // so that a difference of opcodes can pick the type.
    static const VT::Tag kKinds[4] = {VT::Integer, VT::Long, VT::Float, VT::Double};
    if (op == 0 || op == OPC_WIDE || op == OPC_IINC) return true;
    if (op == 1) return push(VT::of(VT::Null));
    if (op >= 2 && op <= 8) return push(VT::of(VT::Integer));
    if (op == 9 || op == 10) return push(VT::of(VT::Long));
    if (op >= 11 && op <= 13) return push(VT::of(VT::Float));
    if (op == 14 || op == 15) return push(VT::of(VT::Double));
    if (op == 16 || op == 17) return push(VT::of(VT::Integer));
    if (op >= 18 && op <= 20) {  // ldc, ldc_w, ldc2_w
        const uint16_t index = static_cast<uint16_t>(operand());
        switch (pool[index].getTag()) {
            case CONSTANT_Integer:
                return push(VT::of(VT::Integer));
            case CONSTANT_Float:
                return push(VT::of(VT::Float));
            case CONSTANT_Long:
                return push(VT::of(VT::Long));
            case CONSTANT_Double:
                return push(VT::of(VT::Double));
            case CONSTANT_String:
                return push(named(kString));
            case CONSTANT_Class:
                return push(named(kClass));
            case CONSTANT_MethodType:
                return push(named(kMethodType));
            case CONSTANT_MethodHandle:
                return push(named(kMethodHandle));
            case CONSTANT_Dynamic:
                return pushDescriptor(descriptorOf(pool, index));
            default:
                return false;
        }
    }
    if (op >= 21 && op <= 25) return load(operand(), op == 25 ? VT::Object : kKinds[op - 21]);
    // Five groups of four opcodes, one per slot 0 to 3: lload_1 is 31, so (31 - 26) % 4 gives slot
    // 1 and (31 - 26) / 4 gives Long.
    if (op >= 26 && op <= 45) return load((op - 26) % 4, op >= 42 ? VT::Object : kKinds[(op - 26) / 4]);
    if (op >= 46 && op <= 53) {  // array loads
        if (stack.size() < 2) return false;
        // aaload is the one array load whose result depends on the array, so the type beneath the
        // index is looked at.
        if (op == 50) {
            const VT array = stack[stack.size() - 2];
            const VT element = component(pool, array);
            if (element.tag == VT::Top) return false;
            return pop(2) && push(element);
        }
        static const VT::Tag kLoaded[8] = {VT::Integer, VT::Long,    VT::Float,   VT::Double,
                                           VT::Top,     VT::Integer, VT::Integer, VT::Integer};
        return binary(kLoaded[op - 46]);
    }
    if (op >= 54 && op <= 78) {  // stores
        if (stack.empty()) return false;
        // The stored type comes from the stack, not the opcode, so a precise class, a Null or an
        // uninitialized reference is kept.
        const VT value = top();
        pop();
        // astore_2 is 77, and (77 - 59) % 4 gives slot 2.
        const unsigned long slot = op <= 58 ? operand() : static_cast<unsigned long>((op - 59) % 4);
        return store(slot, value);
    }
    if (op >= 79 && op <= 86) return pop(3);  // array stores: the value is one entry whatever its size
    switch (op) {
        case 87:  // pop
            return !stack.empty() && !isCategory2(top()) && pop();
        case 88:  // pop2
            // Two words go: one long or double, or two smaller values.
            return !stack.empty() && pop(isCategory2(top()) ? 1 : 2);
        case 89:  // dup
            return !stack.empty() && push(top());
        case 90: {  // dup_x1
            if (stack.size() < 2) return false;
            VT v1 = stack[stack.size() - 1], v2 = stack[stack.size() - 2];
            pop(2);
            // From bottom to top, v2 v1 becomes v1 v2 v1.
            return push(v1) && push(v2) && push(v1);
        }
        case 91: {  // dup_x2
            if (stack.size() < 2) return false;
            VT v1 = stack[stack.size() - 1], v2 = stack[stack.size() - 2];
            // A two-word v2 fills both words that the copy steps over, so nothing below it
            // matters.
            if (isCategory2(v2)) {
                pop(2);
                return push(v1) && push(v2) && push(v1);
            }
            if (stack.size() < 3) return false;
            VT v3 = stack[stack.size() - 3];
            pop(3);
            return push(v1) && push(v3) && push(v2) && push(v1);
        }
        case 92: {  // dup2
            if (stack.empty()) return false;
            VT v1 = top();
            if (isCategory2(v1)) return push(v1);
            if (stack.size() < 2) return false;
            VT v2 = stack[stack.size() - 2];
            return push(v2) && push(v1);
        }
        case 93: {  // dup2_x1
            if (stack.size() < 2) return false;
            VT v1 = stack[stack.size() - 1], v2 = stack[stack.size() - 2];
            if (isCategory2(v1)) {
                pop(2);
                return push(v1) && push(v2) && push(v1);
            }
            if (stack.size() < 3) return false;
            VT v3 = stack[stack.size() - 3];
            pop(3);
            // From bottom to top, v3 v2 v1 becomes v2 v1 v3 v2 v1.
            return push(v2) && push(v1) && push(v3) && push(v2) && push(v1);
        }
        case 94: {  // dup2_x2
            if (stack.size() < 2) return false;
            VT v1 = stack[stack.size() - 1], v2 = stack[stack.size() - 2];
            // The two words to copy and the two beneath them may each be one entry or two. The
            // four combinations are tried in turn and need 2, 3, 3 or 4 entries on the stack.
            if (isCategory2(v1) && isCategory2(v2)) {
                pop(2);
                return push(v1) && push(v2) && push(v1);
            }
            if (stack.size() < 3) return false;
            VT v3 = stack[stack.size() - 3];
            if (isCategory2(v1)) {
                pop(3);
                return push(v1) && push(v3) && push(v2) && push(v1);
            }
            if (isCategory2(v3)) {
                pop(3);
                return push(v2) && push(v1) && push(v3) && push(v2) && push(v1);
            }
            if (stack.size() < 4) return false;
            VT v4 = stack[stack.size() - 4];
            pop(4);
            return push(v2) && push(v1) && push(v4) && push(v3) && push(v2) && push(v1);
        }
        case 95: {  // swap
            if (stack.size() < 2) return false;
            std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
            return true;
        }
        default:
            break;
    }
    // dmul is 107, and (107 - 96) % 4 is 3, which picks Double.
    if (op >= 96 && op <= 115) return binary(kKinds[(op - 96) % 4]);  // add, sub, mul, div, rem
    if (op >= 116 && op <= 119) return unary(kKinds[op - 116]);       // neg
    // The count of a shift is an int even when a long is shifted, but it is one entry too, so two
    // pops fit both.
    if (op >= 120 && op <= 125) return binary(op % 2 == 0 ? VT::Integer : VT::Long);  // shifts
    if (op >= 126 && op <= 131) return binary(op % 2 == 0 ? VT::Integer : VT::Long);  // and, or, xor
    if (op >= 133 && op <= 147) {                                                     // conversions
        static const VT::Tag kTo[15] = {VT::Long,   VT::Float,   VT::Double,  VT::Integer, VT::Float,
                                        VT::Double, VT::Integer, VT::Long,    VT::Double,  VT::Integer,
                                        VT::Long,   VT::Float,   VT::Integer, VT::Integer, VT::Integer};
        return unary(kTo[op - 133]);
    }
    if (op >= 148 && op <= 152) return binary(VT::Integer);  // comparisons
    // The walk follows the path where the condition fails, so an earlier conditional branch just
    // consumes its operands.
    if (op >= 153 && op <= 158) return pop(1);               // if<cond>
    if (op >= 159 && op <= 166) return pop(2);               // if_icmp<cond>, if_acmp<cond>
    if (op == 198 || op == 199) return pop(1);               // ifnull, ifnonnull
    switch (op) {
        case 178:  // getstatic
            return pushDescriptor(descriptorOf(pool, static_cast<uint16_t>(operand())));
        case 179:  // putstatic
            return pop(1);
        case 180:  // getfield
            return pop(1) && pushDescriptor(descriptorOf(pool, static_cast<uint16_t>(operand())));
        case 181:  // putfield
            return pop(2);
        case 182:
        case 183:
        case 184:
        case 185:
        case 186:
            return invoke(code, i);
        case 187:  // new
            // The position marks the object, for initialized to find this instruction and the
            // object's other copies.
            return push(VT::of(VT::Uninitialized, static_cast<uint16_t>(i.getPC())));
        case 188: {  // newarray
            const unsigned long code_ = operand();
            // Eight codes, 4 to 11; others would index outside the table.
            if (code_ < kFirstArrayCode || code_ >= kFirstArrayCode + 8) return false;
            return pop(1) && push(named(kPrimitiveArrays[code_ - kFirstArrayCode]));
        }
        case 189: {  // anewarray: an array of the named class or array
            const uint16_t index = static_cast<uint16_t>(operand());
            const char* element =
                pool[index].getTag() == CONSTANT_Class ? pool[index].getClassName() : nullptr;
            if (element == nullptr) return false;
            const size_t n = strlen(element);
            const bool array = element[0] == '[';
            char* text = code.getOwningClass()->bufferString(n + (array ? 1 : 3) + 1);
            if (text == nullptr) return false;
            text[0] = '[';
            if (array) {
                memcpy(text + 1, element, n + 1);
            } else {
                text[1] = 'L';
                memcpy(text + 2, element, n);
                text[n + 2] = ';';
                text[n + 3] = '\0';
            }
            return pop(1) && push(named(text));
        }
        case 190:  // arraylength
            return unary(VT::Integer);
        case 192:  // checkcast
            // The cast's class replaces whatever type was there, by pool index rather than by
            // name.
            return pop(1) && push(VT::of(VT::Object, static_cast<uint16_t>(operand())));
        case 193:  // instanceof
            return unary(VT::Integer);
        case 194:  // monitorenter
        case 195:  // monitorexit
            return pop(1);
        case 197: {  // multianewarray
            // One length is popped per dimension. The operand names the finished array type, so no
            // bracket is added as for anewarray.
            const unsigned long dimensions = i.getUnsignedOperand(2);
            return pop(dimensions) && push(VT::of(VT::Object, static_cast<uint16_t>(operand())));
        }
        default:
            return false;
    }
}
