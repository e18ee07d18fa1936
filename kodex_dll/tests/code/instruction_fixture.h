// Test fixture: parses raw bytecode into instructions of the right kinds, the way a method body is
// parsed, over a code object that has a constant pool but no class. Also builds code bytes.
#ifndef KODEX_TESTS_INSTRUCTION_FIXTURE_H
#define KODEX_TESTS_INSTRUCTION_FIXTURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ByteCodeIStream.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_Instruction.h"
#include "JB_LinkList.h"
#include "error_registry.h"
#include "recovery_point.h"
#include "recovery_test_support.h"

namespace kodex_test {

class ParsedInstructions {
  public:
    explicit ParsedInstructions(std::vector<uint8_t> code) : bytes(std::move(code)) {
        holder = static_cast<JB_Code*>(JB_Code::allocate());
        holder->setConstantPool(&pool);
    }
    ~ParsedInstructions() {
        for (JB_Instruction* i : instrs) delete i;
        JB_Code::deallocate(holder);
    }
    // Parses every instruction; false when a check failed (the instructions read so far stay).
    bool parse() {
        return !failsCheck([this] {
            ByteCodeIStream in(static_cast<long>(bytes.size()), reinterpret_cast<char*>(bytes.data()));
            const JB_Instruction* previous = nullptr;
            while (in.getPosition() < in.getBufferLength()) {
                JB_Instruction* i;
                if (JB_Instruction::nextIsSwitch(in))
                    i = new JB_InstructionSwitch();
                else if (JB_Instruction::nextIsBranch(in))
                    i = new JB_InstructionBranch();
                else
                    i = new JB_Instruction();
                instrs.push_back(i);
                i->read(in, holder, previous);
                list.append(i);
                previous = i;
            }
        });
    }
    JB_Instruction* at(long pc) const {
        for (JB_Instruction* i : instrs)
            if (i->getPC() == pc) return i;
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    JB_ConstantPool pool;
    JB_Code* holder;
    std::vector<JB_Instruction*> instrs;
    JB_LinkList list;
};

inline void put4(std::vector<uint8_t>& v, int32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> s));
}

// A tableswitch at pc with cases low..high, all relative offsets given (default first).
inline void appendTableSwitch(std::vector<uint8_t>& v, int32_t low, int32_t high,
                              const std::vector<int32_t>& offs) {
    long pc = static_cast<long>(v.size());
    v.push_back(170);
    for (long p = 0; p < 3 - (pc % 4); ++p) v.push_back(0);
    put4(v, offs[0]);
    put4(v, low);
    put4(v, high);
    for (size_t i = 1; i < offs.size(); ++i) put4(v, offs[i]);
}

// A lookupswitch at pc; pairs of (key, relative offset) after the default.
inline void appendLookupSwitch(std::vector<uint8_t>& v, int32_t deflt,
                               const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    long pc = static_cast<long>(v.size());
    v.push_back(171);
    for (long p = 0; p < 3 - (pc % 4); ++p) v.push_back(0);
    put4(v, deflt);
    put4(v, static_cast<int32_t>(pairs.size()));
    for (auto& kv : pairs) {
        put4(v, kv.first);
        put4(v, kv.second);
    }
}

}  // namespace kodex_test

#endif
