// Builds the instructions of one probe in a method's code and hangs them before or after an
// instruction. Pushes use the shortest form libkodex has for the value, calls are invokestatic of a
// Methodref found or added in the class's pool. The instructions belong to the code from the moment
// they are made. One thread at a time, like libkodex.
#ifndef ZVCLIENT_PROBE_BUILDER_H
#define ZVCLIENT_PROBE_BUILDER_H

#include <stdint.h>

#include "JB_LinkList.h"

class JB_Code;
class JB_Instruction;

namespace zvclient {

class ProbeBuilder {
  public:
    explicit ProbeBuilder(JB_Code& code) : code_(code) {}
    ProbeBuilder(const ProbeBuilder&) = delete;
    ProbeBuilder& operator=(const ProbeBuilder&) = delete;

    ProbeBuilder& pushInt(int32_t value);
    // Arguments: the int values for the descriptor's I parameters, in order (at most 4).
    ProbeBuilder& callStatic(const char* owner, const char* name, const char* descriptor,
                             const int32_t* args = nullptr);
    ProbeBuilder& op(uint8_t opcode);  // an instruction without operands

    // Moves what was built to the end of at's before-list, where it runs just before at, or to the head
    // of its after-list, where it runs just after at (and before anything inserted there earlier).
    void insertBefore(JB_Instruction* at);
    void insertAfter(JB_Instruction* at);

  private:
    JB_Code& code_;
    JB_LinkList pending_;
};

// Opcodes the probes use beside pushes and calls.
namespace opcode {
constexpr uint8_t kLconst1 = 10, kLaload = 47, kLastore = 80, kDup = 89, kDup2 = 92, kLadd = 97;
}

}  // namespace zvclient

#endif
