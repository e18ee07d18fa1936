// Stack-map frames as the verifier sees them, and the one derivation libkodex needs: the frame after a
// conditional branch that is widened (inverted around a goto_w), whose fall-through becomes a branch
// target. The fall-through state follows from the last frame at or before the branch by running the
// instructions in between, which are straight-line code (any way into them would carry a frame).
// Library-internal. The state lives in the object, so a failed check that jumps over a derivation leaves
// nothing behind; single-threaded, like the code it reads.
#ifndef KODEX_FRAME_INFERENCE_H
#define KODEX_FRAME_INFERENCE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

class JB_Code;
class JB_ConstantPool;
class JB_Instruction;

// A verification type. Object types carry their Class constant, or only their name until a frame that
// holds them is written (the name points into a constant's text or into static storage).
struct VerificationType {
    enum Tag : uint8_t {
        Top = 0,
        Integer = 1,
        Float = 2,
        Double = 3,
        Long = 4,
        Null = 5,
        UninitializedThis = 6,
        Object = 7,
        Uninitialized = 8
    };
    uint8_t tag;
    uint16_t index;  // Object: its Class constant, 0 while only its name is known; Uninitialized: old offset
    const char* name;
    uint16_t length;

    static VerificationType of(Tag t, uint16_t index = 0) { return VerificationType{t, index, nullptr, 0}; }
    static VerificationType named(const char* n, uint16_t length) {
        return VerificationType{Object, 0, n, length};
    }
    bool isTwoWords() const { return tag == Long || tag == Double; }
};

// A frame at an old code offset; a long or double is one entry of locals and stack, as in the attribute.
struct StackMapFrameState {
    uint32_t offset;
    std::vector<VerificationType> locals;
    std::vector<VerificationType> stack;
};

class FrameInference {
  public:
    // The frame a method starts with: this (uninitialized in a constructor) and the arguments.
    void initialFrame(const JB_Code& code, StackMapFrameState& out);
    // The state at the fall-through of the conditional branch, reached from start (the last frame at or
    // before it) through the parsed instructions of code. False when the code between is not
    // straight-line or holds something the derivation cannot type.
    bool fallThrough(const JB_Code& code, const StackMapFrameState& start, const JB_Instruction& branch,
                     StackMapFrameState& out);

  private:
    bool step(const JB_Code& code, const JB_Instruction& i);
    bool push(VerificationType t) {
        stack.push_back(t);
        return true;
    }
    bool pop(size_t n = 1);
    VerificationType top() const { return stack.back(); }
    bool load(unsigned long slot, VerificationType::Tag expected);
    bool store(unsigned long slot, VerificationType t);
    bool pushDescriptor(const char* descriptor);
    bool invoke(const JB_Code& code, const JB_Instruction& i);
    bool initialized(const JB_Code& code, VerificationType receiver);
    VerificationType component(const JB_ConstantPool& pool, VerificationType array) const;

    std::vector<VerificationType> slots;  // locals, one entry per slot (a long's second slot is Top)
    std::vector<VerificationType> stack;
    bool failed;
};

// The text of an Object type: its name, or its Class constant's name. Null when it has neither.
const char* verificationTypeName(const JB_ConstantPool& pool, const VerificationType& t, uint16_t* length);

#endif
