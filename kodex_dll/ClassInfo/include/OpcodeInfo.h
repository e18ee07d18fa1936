// The opcode table: one row per one-byte opcode with its mnemonic, its kind and its operand layout.
// Filled once by a static initialiser when the library loads and read-only afterwards, so any thread may
// read it; the rest of the library keeps its state per thread.
#ifndef KODEX_OPCODE_INFO_H
#define KODEX_OPCODE_INFO_H

#include "kodex_export.h"

typedef unsigned char OpcodeType;

// The kind of an opcode; JB_Code keeps one instruction list per kind, indexed by these values.
enum JB_InstructionType {
    IT_NOP = 0,
    IT_CONST = 1,
    IT_WIDE = 2,
    IT_LOAD = 3,
    IT_STORE = 4,
    IT_STACK = 5,
    IT_ARITH = 6,
    IT_LOGIC = 7,
    IT_CONVERT = 8,
    IT_COMPARE = 9,
    IT_IF = 10,
    IT_GOTO = 11,
    IT_RET = 12,
    IT_SWITCH = 13,
    IT_INVOKE = 14,
    IT_RETURN = 15,
    IT_FIELD = 16,
    IT_NEW = 17,
    IT_ARRAY = 18,
    IT_CHECK = 19,
    IT_THROW = 20,
    IT_MONITOR = 21,
    IT_RESERVED = 22
};

enum { NUM_INSTRUCTION_TYPES = 23 };

// Standard opcode numbers the library itself refers to.
enum {
    OPC_NOP = 0,
    OPC_BIPUSH = 16,
    OPC_SIPUSH = 17,
    OPC_LDC = 18,
    OPC_LDC_W = 19,
    OPC_ILOAD = 21,
    OPC_ALOAD = 25,
    OPC_ISTORE = 54,
    OPC_ASTORE = 58,
    OPC_IINC = 132,
    OPC_IFEQ = 153,
    OPC_IF_ACMPNE = 166,
    OPC_GOTO = 167,
    OPC_JSR = 168,
    OPC_RET = 169,
    OPC_TABLESWITCH = 170,
    OPC_LOOKUPSWITCH = 171,
    OPC_IRETURN = 172,
    OPC_RETURN = 177,
    OPC_INVOKESTATIC = 184,
    OPC_XXXUNUSEDXXX = 186,
    OPC_INVOKEDYNAMIC = 186,
    OPC_WIDE = 196,
    OPC_IFNULL = 198,
    OPC_IFNONNULL = 199,
    OPC_GOTO_W = 200,
    OPC_JSR_W = 201
};

class KODEX_EXPORT OpcodeInfo {
  public:
    enum { MAX_NUM_OPERAND = 3 };

    // A negative size marks a signed operand; its magnitude is the size in bytes.
    OpcodeInfo(const char* name, JB_InstructionType type, signed char operandLength, signed char numOperand,
               signed char size1, signed char size2, signed char size3);
    OpcodeInfo();

    // Byte offset of operand n from the start of the instruction at normal width (0 for the opcode).
    int getOperandOffset(int n) const;

    // Rows 0-201 are the standard opcodes; 202-255 are reserved rows of kind IT_RESERVED. Row 186 is
    // invokedynamic (u2 index, two zero bytes), which only class files from version 51 may hold; below that
    // it is the reserved "xxxunusedxxx".
    static const OpcodeInfo opcInfo[256];
    static const unsigned INVOKEDYNAMIC_VERSION = 51;
    static constexpr const char* RESERVED_186_NAME = "xxxunusedxxx";

    // Whether a class file of the major version may hold the opcode.
    static bool definedIn(OpcodeType op, unsigned majorVersion);
    // The opcode's name as a class file of the major version reads it.
    static const char* nameIn(OpcodeType op, unsigned majorVersion);

    const char* name;
    unsigned char type;
    signed char operandLength;
    signed char numOperand;
    signed char fieldSize[4];
};

// True for the opcodes a wide prefix may precede: the local loads and stores, iinc and ret.
KODEX_EXPORT bool JB_canBeWide(OpcodeType op);

#endif
