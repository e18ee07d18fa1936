// The opcode table and the per-row operand layout.
#include "OpcodeInfo.h"

#include "recovery_point.h"

// Describes the 256 JVM opcodes in a table indexed by opcode value: a name, an instruction type
// and the sizes of the operands. The table is built from the five-size-field constructor below and
// is read-only afterwards, so lookups share it without any setup call. getOperandOffset turns a
// row's sizes into byte positions, while definedIn and nameIn answer from the row but treat
// invokedynamic apart, because its meaning depends on the class-file version. JB_canBeWide uses
// opcode ranges instead of the table. This default constructor gives a reserved row without
// operands, whose one occupied byte is the opcode itself.
OpcodeInfo::OpcodeInfo()
    : name(""), type(IT_RESERVED), operandLength(0), numOperand(0), fieldSize{1, 0, 0, 0} {}

// Builds one table row. The sizes are in bytes and their sign tells how the operand is read:
// negative for a signed value, positive for an unsigned one. So sipush and the branches have -2,
// ldc_w has 2 for a constant-pool index, and iinc has 1 for the local and -1 for the increment.
// num counts the operands without the opcode. The two switch instructions have -1 for length and
// count, since their size depends on their content and no fixed layout fits. Only the pointer n is
// stored, so the text must outlive the row, as string literals do.
OpcodeInfo::OpcodeInfo(const char* n, JB_InstructionType t, signed char length, signed char num,
                       signed char size1, signed char size2, signed char size3)
    : name(n),
      type(static_cast<unsigned char>(t)),
      operandLength(length),
      numOperand(num),
      fieldSize{1, size1, size2, size3} {
    // Taking int means the signed char values are widened before the sign is changed, so even -128
    // has a positive counterpart.
    auto magnitude = [](int v) { return v < 0 ? -v : v; };
    // Ties the total length to the single sizes, so that a row edited in one place but not the
    // other is noticed when it is built. Signs are dropped because they describe how a value is
    // read, not how much room it takes: iinc has 2 = 1 + 1, invokeinterface 4 = 2 + 1 + 1, and
    // goto_w 4 = 4. The switch rows pass as 1 = 1, which is why their first size is -1 too and not
    // 0. The operand count is not part of this check, so a new row needs it set with care.
    JB_CHECK(magnitude(operandLength) == magnitude(size1) + magnitude(size2) + magnitude(size3));
}

// Gives the distance in bytes from the opcode to an operand by adding up the fields before it.
// Numbering starts at 1 for the first operand, because field 0 is the opcode; asking for 0
// therefore gives 0. For invokeinterface, with fields 1, 2, 1, 1, operands 1, 2 and 3 are at
// offsets 1, 3 and 4. The result holds for the plain encoding only: after a wide prefix the local
// index takes two bytes, which the row does not show. For the switches only operand 1 has a place
// after the opcode, and the padding there is not counted.
int OpcodeInfo::getOperandOffset(int operandNum) const {
    JB_CHECK(operandNum < MAX_NUM_OPERAND);
    // Repeats the upper bound so that the loop cannot run past the sizes even if execution
    // continues after the check above, and covers negative numbers, which that check does not look
    // at. The 0 returned is also the offset of the opcode, so a caller cannot tell a bad number
    // from field 0 by the result.
    if (operandNum < 0 || operandNum >= MAX_NUM_OPERAND) return 0;
    int offset = 0;
    // The sum stops before operandNum, since an operand's own size does not affect where it
    // starts. Sizes count by magnitude here as well; adding the raw values would move later
    // operands backwards. For iinc, operand 2 is at 1 + 1 = 2, and its own -1 is never added.
    for (int i = 0; i < operandNum; ++i) offset += fieldSize[i] < 0 ? -fieldSize[i] : fieldSize[i];
    return offset;
}

// Tells whether an opcode may stand in a class file of the given major version. The opcode indexes
// the table directly, so it has to lie within 0 to 255, which any value taken from a single code
// byte does. The version matters for invokedynamic alone and is ignored for the others.
bool OpcodeInfo::definedIn(OpcodeType op, unsigned majorVersion) {
    // This opcode needs its own test because its row has type IT_INVOKE, so the type test below
    // would accept it in every version. With the limit at 51, version 50 gives false and version
    // 51 gives true.
    if (op == OPC_INVOKEDYNAMIC) return majorVersion >= INVOKEDYNAMIC_VERSION;
    return opcInfo[op].type != IT_RESERVED;
}

const char* OpcodeInfo::nameIn(OpcodeType op, unsigned majorVersion) {
    // Uses the same limit as definedIn, seen from the other side, so the two agree: wherever
    // definedIn rejects opcode 186, this gives the reserved name. A change to the limit has to
    // reach both, which sharing the constant ensures.
    if (op == OPC_INVOKEDYNAMIC && majorVersion < INVOKEDYNAMIC_VERSION) return RESERVED_186_NAME;
    // Points at the text held by the static table, so the caller must not free it and may keep it
    // while the program runs.
    return opcInfo[op].name;
}

// Tells whether an opcode may follow the wide prefix, which extends the local-variable index from
// one byte to two. That fits only instructions with such an index as an operand. Short forms like
// iload_0 have the index built into the opcode and carry no operand to extend, so they are left
// out. The prefix also extends the increment of iinc to two bytes, making the wide form longer
// than the 2 operand bytes in its row.
bool JB_canBeWide(OpcodeType op) {
    // The range tests rely on the opcode order: iload to aload are 21 to 25 and istore to astore
    // are 54 to 58, with no other instruction between them. The one-byte forms start right after
    // each range, at 26 and 59, so the upper bounds must not be moved. iinc (132) and ret (169)
    // stand alone and are tested singly.
    return (op >= OPC_ILOAD && op <= OPC_ALOAD) || (op >= OPC_ISTORE && op <= OPC_ASTORE) || op == OPC_IINC ||
           op == OPC_RET;
}

// Static initialisation: the table is complete before any class can be parsed.
const OpcodeInfo OpcodeInfo::opcInfo[256] = {
    OpcodeInfo("nop", IT_NOP, 0, 0, 0, 0, 0),                    // 0
    OpcodeInfo("aconst_null", IT_CONST, 0, 0, 0, 0, 0),          // 1
    OpcodeInfo("iconst_m1", IT_CONST, 0, 0, 0, 0, 0),            // 2
    OpcodeInfo("iconst_0", IT_CONST, 0, 0, 0, 0, 0),             // 3
    OpcodeInfo("iconst_1", IT_CONST, 0, 0, 0, 0, 0),             // 4
    OpcodeInfo("iconst_2", IT_CONST, 0, 0, 0, 0, 0),             // 5
    OpcodeInfo("iconst_3", IT_CONST, 0, 0, 0, 0, 0),             // 6
    OpcodeInfo("iconst_4", IT_CONST, 0, 0, 0, 0, 0),             // 7
    OpcodeInfo("iconst_5", IT_CONST, 0, 0, 0, 0, 0),             // 8
    OpcodeInfo("lconst_0", IT_CONST, 0, 0, 0, 0, 0),             // 9
    OpcodeInfo("lconst_1", IT_CONST, 0, 0, 0, 0, 0),             // 10
    OpcodeInfo("fconst_0", IT_CONST, 0, 0, 0, 0, 0),             // 11
    OpcodeInfo("fconst_1", IT_CONST, 0, 0, 0, 0, 0),             // 12
    OpcodeInfo("fconst_2", IT_CONST, 0, 0, 0, 0, 0),             // 13
    OpcodeInfo("dconst_0", IT_CONST, 0, 0, 0, 0, 0),             // 14
    OpcodeInfo("dconst_1", IT_CONST, 0, 0, 0, 0, 0),             // 15
    OpcodeInfo("bipush", IT_CONST, 1, 1, -1, 0, 0),              // 16
    OpcodeInfo("sipush", IT_CONST, 2, 1, -2, 0, 0),              // 17
    OpcodeInfo("ldc", IT_CONST, 1, 1, 1, 0, 0),                  // 18
    OpcodeInfo("ldc_w", IT_CONST, 2, 1, 2, 0, 0),                // 19
    OpcodeInfo("ldc2_w", IT_CONST, 2, 1, 2, 0, 0),               // 20
    OpcodeInfo("iload", IT_LOAD, 1, 1, 1, 0, 0),                 // 21
    OpcodeInfo("lload", IT_LOAD, 1, 1, 1, 0, 0),                 // 22
    OpcodeInfo("fload", IT_LOAD, 1, 1, 1, 0, 0),                 // 23
    OpcodeInfo("dload", IT_LOAD, 1, 1, 1, 0, 0),                 // 24
    OpcodeInfo("aload", IT_LOAD, 1, 1, 1, 0, 0),                 // 25
    OpcodeInfo("iload_0", IT_LOAD, 0, 0, 0, 0, 0),               // 26
    OpcodeInfo("iload_1", IT_LOAD, 0, 0, 0, 0, 0),               // 27
    OpcodeInfo("iload_2", IT_LOAD, 0, 0, 0, 0, 0),               // 28
    OpcodeInfo("iload_3", IT_LOAD, 0, 0, 0, 0, 0),               // 29
    OpcodeInfo("lload_0", IT_LOAD, 0, 0, 0, 0, 0),               // 30
    OpcodeInfo("lload_1", IT_LOAD, 0, 0, 0, 0, 0),               // 31
    OpcodeInfo("lload_2", IT_LOAD, 0, 0, 0, 0, 0),               // 32
    OpcodeInfo("lload_3", IT_LOAD, 0, 0, 0, 0, 0),               // 33
    OpcodeInfo("fload_0", IT_LOAD, 0, 0, 0, 0, 0),               // 34
    OpcodeInfo("fload_1", IT_LOAD, 0, 0, 0, 0, 0),               // 35
    OpcodeInfo("fload_2", IT_LOAD, 0, 0, 0, 0, 0),               // 36
    OpcodeInfo("fload_3", IT_LOAD, 0, 0, 0, 0, 0),               // 37
    OpcodeInfo("dload_0", IT_LOAD, 0, 0, 0, 0, 0),               // 38
    OpcodeInfo("dload_1", IT_LOAD, 0, 0, 0, 0, 0),               // 39
    OpcodeInfo("dload_2", IT_LOAD, 0, 0, 0, 0, 0),               // 40
    OpcodeInfo("dload_3", IT_LOAD, 0, 0, 0, 0, 0),               // 41
    OpcodeInfo("aload_0", IT_LOAD, 0, 0, 0, 0, 0),               // 42
    OpcodeInfo("aload_1", IT_LOAD, 0, 0, 0, 0, 0),               // 43
    OpcodeInfo("aload_2", IT_LOAD, 0, 0, 0, 0, 0),               // 44
    OpcodeInfo("aload_3", IT_LOAD, 0, 0, 0, 0, 0),               // 45
    OpcodeInfo("iaload", IT_LOAD, 0, 0, 0, 0, 0),                // 46
    OpcodeInfo("laload", IT_LOAD, 0, 0, 0, 0, 0),                // 47
    OpcodeInfo("faload", IT_LOAD, 0, 0, 0, 0, 0),                // 48
    OpcodeInfo("daload", IT_LOAD, 0, 0, 0, 0, 0),                // 49
    OpcodeInfo("aaload", IT_LOAD, 0, 0, 0, 0, 0),                // 50
    OpcodeInfo("baload", IT_LOAD, 0, 0, 0, 0, 0),                // 51
    OpcodeInfo("caload", IT_LOAD, 0, 0, 0, 0, 0),                // 52
    OpcodeInfo("saload", IT_LOAD, 0, 0, 0, 0, 0),                // 53
    OpcodeInfo("istore", IT_STORE, 1, 1, 1, 0, 0),               // 54
    OpcodeInfo("lstore", IT_STORE, 1, 1, 1, 0, 0),               // 55
    OpcodeInfo("fstore", IT_STORE, 1, 1, 1, 0, 0),               // 56
    OpcodeInfo("dstore", IT_STORE, 1, 1, 1, 0, 0),               // 57
    OpcodeInfo("astore", IT_STORE, 1, 1, 1, 0, 0),               // 58
    OpcodeInfo("istore_0", IT_STORE, 0, 0, 0, 0, 0),             // 59
    OpcodeInfo("istore_1", IT_STORE, 0, 0, 0, 0, 0),             // 60
    OpcodeInfo("istore_2", IT_STORE, 0, 0, 0, 0, 0),             // 61
    OpcodeInfo("istore_3", IT_STORE, 0, 0, 0, 0, 0),             // 62
    OpcodeInfo("lstore_0", IT_STORE, 0, 0, 0, 0, 0),             // 63
    OpcodeInfo("lstore_1", IT_STORE, 0, 0, 0, 0, 0),             // 64
    OpcodeInfo("lstore_2", IT_STORE, 0, 0, 0, 0, 0),             // 65
    OpcodeInfo("lstore_3", IT_STORE, 0, 0, 0, 0, 0),             // 66
    OpcodeInfo("fstore_0", IT_STORE, 0, 0, 0, 0, 0),             // 67
    OpcodeInfo("fstore_1", IT_STORE, 0, 0, 0, 0, 0),             // 68
    OpcodeInfo("fstore_2", IT_STORE, 0, 0, 0, 0, 0),             // 69
    OpcodeInfo("fstore_3", IT_STORE, 0, 0, 0, 0, 0),             // 70
    OpcodeInfo("dstore_0", IT_STORE, 0, 0, 0, 0, 0),             // 71
    OpcodeInfo("dstore_1", IT_STORE, 0, 0, 0, 0, 0),             // 72
    OpcodeInfo("dstore_2", IT_STORE, 0, 0, 0, 0, 0),             // 73
    OpcodeInfo("dstore_3", IT_STORE, 0, 0, 0, 0, 0),             // 74
    OpcodeInfo("astore_0", IT_STORE, 0, 0, 0, 0, 0),             // 75
    OpcodeInfo("astore_1", IT_STORE, 0, 0, 0, 0, 0),             // 76
    OpcodeInfo("astore_2", IT_STORE, 0, 0, 0, 0, 0),             // 77
    OpcodeInfo("astore_3", IT_STORE, 0, 0, 0, 0, 0),             // 78
    OpcodeInfo("iastore", IT_STORE, 0, 0, 0, 0, 0),              // 79
    OpcodeInfo("lastore", IT_STORE, 0, 0, 0, 0, 0),              // 80
    OpcodeInfo("fastore", IT_STORE, 0, 0, 0, 0, 0),              // 81
    OpcodeInfo("dastore", IT_STORE, 0, 0, 0, 0, 0),              // 82
    OpcodeInfo("aastore", IT_STORE, 0, 0, 0, 0, 0),              // 83
    OpcodeInfo("bastore", IT_STORE, 0, 0, 0, 0, 0),              // 84
    OpcodeInfo("castore", IT_STORE, 0, 0, 0, 0, 0),              // 85
    OpcodeInfo("sastore", IT_STORE, 0, 0, 0, 0, 0),              // 86
    OpcodeInfo("pop", IT_STACK, 0, 0, 0, 0, 0),                  // 87
    OpcodeInfo("pop2", IT_STACK, 0, 0, 0, 0, 0),                 // 88
    OpcodeInfo("dup", IT_STACK, 0, 0, 0, 0, 0),                  // 89
    OpcodeInfo("dup_x1", IT_STACK, 0, 0, 0, 0, 0),               // 90
    OpcodeInfo("dup_x2", IT_STACK, 0, 0, 0, 0, 0),               // 91
    OpcodeInfo("dup2", IT_STACK, 0, 0, 0, 0, 0),                 // 92
    OpcodeInfo("dup2_x1", IT_STACK, 0, 0, 0, 0, 0),              // 93
    OpcodeInfo("dup2_x2", IT_STACK, 0, 0, 0, 0, 0),              // 94
    OpcodeInfo("swap", IT_STACK, 0, 0, 0, 0, 0),                 // 95
    OpcodeInfo("iadd", IT_ARITH, 0, 0, 0, 0, 0),                 // 96
    OpcodeInfo("ladd", IT_ARITH, 0, 0, 0, 0, 0),                 // 97
    OpcodeInfo("fadd", IT_ARITH, 0, 0, 0, 0, 0),                 // 98
    OpcodeInfo("dadd", IT_ARITH, 0, 0, 0, 0, 0),                 // 99
    OpcodeInfo("isub", IT_ARITH, 0, 0, 0, 0, 0),                 // 100
    OpcodeInfo("lsub", IT_ARITH, 0, 0, 0, 0, 0),                 // 101
    OpcodeInfo("fsub", IT_ARITH, 0, 0, 0, 0, 0),                 // 102
    OpcodeInfo("dsub", IT_ARITH, 0, 0, 0, 0, 0),                 // 103
    OpcodeInfo("imul", IT_ARITH, 0, 0, 0, 0, 0),                 // 104
    OpcodeInfo("lmul", IT_ARITH, 0, 0, 0, 0, 0),                 // 105
    OpcodeInfo("fmul", IT_ARITH, 0, 0, 0, 0, 0),                 // 106
    OpcodeInfo("dmul", IT_ARITH, 0, 0, 0, 0, 0),                 // 107
    OpcodeInfo("idiv", IT_ARITH, 0, 0, 0, 0, 0),                 // 108
    OpcodeInfo("ldiv", IT_ARITH, 0, 0, 0, 0, 0),                 // 109
    OpcodeInfo("fdiv", IT_ARITH, 0, 0, 0, 0, 0),                 // 110
    OpcodeInfo("ddiv", IT_ARITH, 0, 0, 0, 0, 0),                 // 111
    OpcodeInfo("irem", IT_ARITH, 0, 0, 0, 0, 0),                 // 112
    OpcodeInfo("lrem", IT_ARITH, 0, 0, 0, 0, 0),                 // 113
    OpcodeInfo("frem", IT_ARITH, 0, 0, 0, 0, 0),                 // 114
    OpcodeInfo("drem", IT_ARITH, 0, 0, 0, 0, 0),                 // 115
    OpcodeInfo("ineg", IT_ARITH, 0, 0, 0, 0, 0),                 // 116
    OpcodeInfo("lneg", IT_ARITH, 0, 0, 0, 0, 0),                 // 117
    OpcodeInfo("fneg", IT_ARITH, 0, 0, 0, 0, 0),                 // 118
    OpcodeInfo("dneg", IT_ARITH, 0, 0, 0, 0, 0),                 // 119
    OpcodeInfo("ishl", IT_ARITH, 0, 0, 0, 0, 0),                 // 120
    OpcodeInfo("lshl", IT_ARITH, 0, 0, 0, 0, 0),                 // 121
    OpcodeInfo("ishr", IT_ARITH, 0, 0, 0, 0, 0),                 // 122
    OpcodeInfo("lshr", IT_ARITH, 0, 0, 0, 0, 0),                 // 123
    OpcodeInfo("iushr", IT_ARITH, 0, 0, 0, 0, 0),                // 124
    OpcodeInfo("lushr", IT_ARITH, 0, 0, 0, 0, 0),                // 125
    OpcodeInfo("iand", IT_LOGIC, 0, 0, 0, 0, 0),                 // 126
    OpcodeInfo("land", IT_LOGIC, 0, 0, 0, 0, 0),                 // 127
    OpcodeInfo("ior", IT_LOGIC, 0, 0, 0, 0, 0),                  // 128
    OpcodeInfo("lor", IT_LOGIC, 0, 0, 0, 0, 0),                  // 129
    OpcodeInfo("ixor", IT_LOGIC, 0, 0, 0, 0, 0),                 // 130
    OpcodeInfo("lxor", IT_LOGIC, 0, 0, 0, 0, 0),                 // 131
    OpcodeInfo("iinc", IT_ARITH, 2, 2, 1, -1, 0),                // 132
    OpcodeInfo("i2l", IT_CONVERT, 0, 0, 0, 0, 0),                // 133
    OpcodeInfo("i2f", IT_CONVERT, 0, 0, 0, 0, 0),                // 134
    OpcodeInfo("i2d", IT_CONVERT, 0, 0, 0, 0, 0),                // 135
    OpcodeInfo("l2i", IT_CONVERT, 0, 0, 0, 0, 0),                // 136
    OpcodeInfo("l2f", IT_CONVERT, 0, 0, 0, 0, 0),                // 137
    OpcodeInfo("l2d", IT_CONVERT, 0, 0, 0, 0, 0),                // 138
    OpcodeInfo("f2i", IT_CONVERT, 0, 0, 0, 0, 0),                // 139
    OpcodeInfo("f2l", IT_CONVERT, 0, 0, 0, 0, 0),                // 140
    OpcodeInfo("f2d", IT_CONVERT, 0, 0, 0, 0, 0),                // 141
    OpcodeInfo("d2i", IT_CONVERT, 0, 0, 0, 0, 0),                // 142
    OpcodeInfo("d2l", IT_CONVERT, 0, 0, 0, 0, 0),                // 143
    OpcodeInfo("d2f", IT_CONVERT, 0, 0, 0, 0, 0),                // 144
    OpcodeInfo("i2b", IT_CONVERT, 0, 0, 0, 0, 0),                // 145
    OpcodeInfo("i2c", IT_CONVERT, 0, 0, 0, 0, 0),                // 146
    OpcodeInfo("i2s", IT_CONVERT, 0, 0, 0, 0, 0),                // 147
    OpcodeInfo("lcmp", IT_COMPARE, 0, 0, 0, 0, 0),               // 148
    OpcodeInfo("fcmpl", IT_COMPARE, 0, 0, 0, 0, 0),              // 149
    OpcodeInfo("fcmpg", IT_COMPARE, 0, 0, 0, 0, 0),              // 150
    OpcodeInfo("dcmpl", IT_COMPARE, 0, 0, 0, 0, 0),              // 151
    OpcodeInfo("dcmpg", IT_COMPARE, 0, 0, 0, 0, 0),              // 152
    OpcodeInfo("ifeq", IT_IF, 2, 1, -2, 0, 0),                   // 153
    OpcodeInfo("ifne", IT_IF, 2, 1, -2, 0, 0),                   // 154
    OpcodeInfo("iflt", IT_IF, 2, 1, -2, 0, 0),                   // 155
    OpcodeInfo("ifge", IT_IF, 2, 1, -2, 0, 0),                   // 156
    OpcodeInfo("ifgt", IT_IF, 2, 1, -2, 0, 0),                   // 157
    OpcodeInfo("ifle", IT_IF, 2, 1, -2, 0, 0),                   // 158
    OpcodeInfo("if_icmpeq", IT_IF, 2, 1, -2, 0, 0),              // 159
    OpcodeInfo("if_icmpne", IT_IF, 2, 1, -2, 0, 0),              // 160
    OpcodeInfo("if_icmplt", IT_IF, 2, 1, -2, 0, 0),              // 161
    OpcodeInfo("if_icmpge", IT_IF, 2, 1, -2, 0, 0),              // 162
    OpcodeInfo("if_icmpgt", IT_IF, 2, 1, -2, 0, 0),              // 163
    OpcodeInfo("if_icmple", IT_IF, 2, 1, -2, 0, 0),              // 164
    OpcodeInfo("if_acmpeq", IT_IF, 2, 1, -2, 0, 0),              // 165
    OpcodeInfo("if_acmpne", IT_IF, 2, 1, -2, 0, 0),              // 166
    OpcodeInfo("goto", IT_GOTO, 2, 1, -2, 0, 0),                 // 167
    OpcodeInfo("jsr", IT_GOTO, 2, 1, -2, 0, 0),                  // 168
    OpcodeInfo("ret", IT_RET, 1, 1, 1, 0, 0),                    // 169
    OpcodeInfo("tableswitch", IT_SWITCH, -1, -1, -1, 0, 0),      // 170
    OpcodeInfo("lookupswitch", IT_SWITCH, -1, -1, -1, 0, 0),     // 171
    OpcodeInfo("ireturn", IT_RETURN, 0, 0, 0, 0, 0),             // 172
    OpcodeInfo("lreturn", IT_RETURN, 0, 0, 0, 0, 0),             // 173
    OpcodeInfo("freturn", IT_RETURN, 0, 0, 0, 0, 0),             // 174
    OpcodeInfo("dreturn", IT_RETURN, 0, 0, 0, 0, 0),             // 175
    OpcodeInfo("areturn", IT_RETURN, 0, 0, 0, 0, 0),             // 176
    OpcodeInfo("return", IT_RETURN, 0, 0, 0, 0, 0),              // 177
    OpcodeInfo("getstatic", IT_FIELD, 2, 1, 2, 0, 0),            // 178
    OpcodeInfo("putstatic", IT_FIELD, 2, 1, 2, 0, 0),            // 179
    OpcodeInfo("getfield", IT_FIELD, 2, 1, 2, 0, 0),             // 180
    OpcodeInfo("putfield", IT_FIELD, 2, 1, 2, 0, 0),             // 181
    OpcodeInfo("invokevirtual", IT_INVOKE, 2, 1, 2, 0, 0),       // 182
    OpcodeInfo("invokespecial", IT_INVOKE, 2, 1, 2, 0, 0),       // 183
    OpcodeInfo("invokestatic", IT_INVOKE, 2, 1, 2, 0, 0),        // 184
    OpcodeInfo("invokeinterface", IT_INVOKE, 4, 3, 2, 1, 1),     // 185
    OpcodeInfo("invokedynamic", IT_INVOKE, 4, 3, 2, 1, 1),       // 186: reserved below version 51 (definedIn)
    OpcodeInfo("new", IT_NEW, 2, 1, 2, 0, 0),                    // 187
    OpcodeInfo("newarray", IT_ARRAY, 1, 1, 1, 0, 0),             // 188
    OpcodeInfo("anewarray", IT_ARRAY, 2, 1, 2, 0, 0),            // 189
    OpcodeInfo("arraylength", IT_ARRAY, 0, 0, 0, 0, 0),          // 190
    OpcodeInfo("athrow", IT_THROW, 0, 0, 0, 0, 0),               // 191
    OpcodeInfo("checkcast", IT_CHECK, 2, 1, 2, 0, 0),            // 192
    OpcodeInfo("instanceof", IT_CHECK, 2, 1, 2, 0, 0),           // 193
    OpcodeInfo("monitorenter", IT_MONITOR, 0, 0, 0, 0, 0),       // 194
    OpcodeInfo("monitorexit", IT_MONITOR, 0, 0, 0, 0, 0),        // 195
    OpcodeInfo("wide", IT_WIDE, 0, 0, 0, 0, 0),                  // 196
    OpcodeInfo("multianewarray", IT_ARRAY, 3, 2, 2, 1, 0),       // 197
    OpcodeInfo("ifnull", IT_IF, 2, 1, -2, 0, 0),                 // 198
    OpcodeInfo("ifnonnull", IT_IF, 2, 1, -2, 0, 0),              // 199
    OpcodeInfo("goto_w", IT_GOTO, 4, 1, -4, 0, 0),               // 200
    OpcodeInfo("jsr_w", IT_GOTO, 4, 1, -4, 0, 0),                // 201
    OpcodeInfo("breakpoint", IT_RESERVED, 0, 0, 0, 0, 0),        // 202
    OpcodeInfo("ldc_quick", IT_RESERVED, 0, 0, 0, 0, 0),         // 203
    OpcodeInfo("ldc_w_quick", IT_RESERVED, 0, 0, 0, 0, 0),       // 204
    OpcodeInfo("ldc2_w_quick", IT_RESERVED, 0, 0, 0, 0, 0),      // 205
    OpcodeInfo("getfield_quick", IT_RESERVED, 0, 0, 0, 0, 0),    // 206
    OpcodeInfo("putfield_quick", IT_RESERVED, 0, 0, 0, 0, 0),    // 207
    OpcodeInfo("getfield2_quick", IT_RESERVED, 0, 0, 0, 0, 0),   // 208
    OpcodeInfo("putfield2_quick", IT_RESERVED, 0, 0, 0, 0, 0),   // 209
    OpcodeInfo("getstatic_quick", IT_RESERVED, 0, 0, 0, 0, 0),   // 210
    OpcodeInfo("putstatic_quick", IT_RESERVED, 0, 0, 0, 0, 0),   // 211
    OpcodeInfo("getstatic2_quick", IT_RESERVED, 0, 0, 0, 0, 0),  // 212
    OpcodeInfo("putstatic2_quick", IT_RESERVED, 0, 0, 0, 0, 0),  // 213
    OpcodeInfo("invokevirtual_quick", IT_RESERVED, 0, 0, 0, 0, 0),        // 214
    OpcodeInfo("invokenonvirtual_quick", IT_RESERVED, 0, 0, 0, 0, 0),     // 215
    OpcodeInfo("invokesuper_quick", IT_RESERVED, 0, 0, 0, 0, 0),          // 216
    OpcodeInfo("invokestatic_quick", IT_RESERVED, 0, 0, 0, 0, 0),         // 217
    OpcodeInfo("invokeinterface_quick", IT_RESERVED, 0, 0, 0, 0, 0),      // 218
    OpcodeInfo("invokevirtualobject_quick", IT_RESERVED, 0, 0, 0, 0, 0),  // 219
    OpcodeInfo("invokeignored_quick", IT_RESERVED, 0, 0, 0, 0, 0),        // 220
    OpcodeInfo("new_quick", IT_RESERVED, 0, 0, 0, 0, 0),                  // 221
    OpcodeInfo("anewarray_quick", IT_RESERVED, 0, 0, 0, 0, 0),            // 222
    OpcodeInfo("multianewarray_quick", IT_RESERVED, 0, 0, 0, 0, 0),       // 223
    OpcodeInfo("checkcast_quick", IT_RESERVED, 0, 0, 0, 0, 0),            // 224
    OpcodeInfo("instanceof_quick", IT_RESERVED, 0, 0, 0, 0, 0),           // 225
    OpcodeInfo("invokevirtual_quick_w", IT_RESERVED, 0, 0, 0, 0, 0),      // 226
    OpcodeInfo("getfield_quick_w", IT_RESERVED, 0, 0, 0, 0, 0),           // 227
    OpcodeInfo("putfield_quick_w", IT_RESERVED, 0, 0, 0, 0, 0),           // 228
    OpcodeInfo("nonnull_quick", IT_RESERVED, 0, 0, 0, 0, 0),              // 229
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 230
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 231
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 232
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 233
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 234
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 235
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 236
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 237
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 238
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 239
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 240
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 241
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 242
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 243
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 244
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 245
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 246
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 247
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 248
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 249
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 250
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 251
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 252
    OpcodeInfo("??", IT_RESERVED, 0, 0, 0, 0, 0),                         // 253
    OpcodeInfo("software", IT_RESERVED, 0, 0, 0, 0, 0),                   // 254
    OpcodeInfo("hardware", IT_RESERVED, 0, 0, 0, 0, 0),                   // 255
};
