// One bytecode instruction: a thin view over its bytes plus the code to emit before and after it.
// A parsed instruction aliases the class-file image (edits write into it in place); a created one owns a
// 5-byte chunk of the content heap. One thread at a time, like its model.
#ifndef KODEX_JB_INSTRUCTION_H
#define KODEX_JB_INSTRUCTION_H

#include <cstdarg>
#include <cstdint>
#include <ostream>

#include "Finalizable.h"
#include "FixedSizeHeap.h"
#include "JB_LinkList.h"
#include "JB_Vector.h"
#include "OpcodeInfo.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class CodeChangeTable;
class JB_Code;
class JB_ConstantPool;
class JB_Signature;
class ObjectPool;

class KODEX_EXPORT JB_Instruction : public Finalizable {
  public:
    enum { CONTENT_CHUNK_SIZE = 5, OPCODE_OFFSET = 0, MAX_NUM_OPERAND = OpcodeInfo::MAX_NUM_OPERAND };
    enum { CONTENT_HEAP_CAPACITY = 1000, CONTENT_HEAP_INCREMENT = 1000 };

    JB_Instruction();
    explicit JB_Instruction(OpcodeType op);
    JB_Instruction(const JB_Instruction& other);
    JB_Instruction& operator=(const JB_Instruction& other);
    virtual void initialize();
    virtual void finalize();
    virtual ~JB_Instruction();

    bool read(ByteCodeIStream& in, JB_Code* code, const JB_Instruction* previous);
    virtual void readOperand(ByteCodeIStream& in, OpcodeType op, const JB_Instruction* previous);
    void write(ByteCodeOStream& out) const;
    unsigned long getWriteLength() const;

    OpcodeType getOpcode() const { return bytes[OPCODE_OFFSET]; }
    void setOpcode(OpcodeType op);
    const char* getOpcodeName() const { return OpcodeInfo::opcInfo[getOpcode()].name; }
    JB_InstructionType getType() const {
        return static_cast<JB_InstructionType>(OpcodeInfo::opcInfo[getOpcode()].type);
    }
    bool isBranch() const { return getType() == IT_IF || getType() == IT_GOTO; }
    bool isSwitch() const { return getType() == IT_SWITCH; }
    bool isWide() const { return width > 1; }
    void setWide(bool wide);

    unsigned char getNumOperand() const;
    unsigned char getTotalOperandLength() const;
    bool isSignedOperand(int n) const;
    long getSignedOperand(int n) const;
    unsigned long getUnsignedOperand(int n) const;
    void setSignedOperand(int n, long value);
    void setUnsignedOperand(int n, unsigned long value);

    long getPC() const { return pc; }
    void setPC(unsigned long newPC) { pc = static_cast<int32_t>(newPC); }
    long getNextPC() const { return pc + static_cast<long>(getWriteLength()); }
    unsigned short getLineNumber() const { return lineNumber; }
    void setLineNumber(unsigned short line) { lineNumber = line; }
    unsigned char getWidth() const { return width; }
    unsigned long getLength() const { return length; }
    const unsigned char* getBytes() const { return bytes; }
    bool ownsContentChunk() const { return ownsContent; }
    bool isInserted() const { return inserted; }

    JB_Code* getCode() const { return attr; }
    void setCode(JB_Code* code);
    void setModified();

    // The lists themselves, to change them: the code then counts the instruction as edited. An
    // instruction gets its lists only once something is put on them (most never have any), and until
    // then reads as having two empty ones.
    JB_LinkList& getBeforeList() {
        noteEdited();
        return *listForEdit(beforeList);
    }
    JB_LinkList& getAfterList() {
        noteEdited();
        return *listForEdit(afterList);
    }
    const JB_LinkList& getBeforeList() const { return beforeList != nullptr ? *beforeList : *noList; }
    const JB_LinkList& getAfterList() const { return afterList != nullptr ? *afterList : *noList; }

    static bool nextIsSwitch(const ByteCodeIStream& in);
    static bool nextIsBranch(const ByteCodeIStream& in);

    // Insertion: before-lists grow at their end, after-lists at their head, so the latest insertion is
    // always nearest to this instruction. Arguments are slots of uintptr_t: integers for B/S/I, pointers to
    // NUL-terminated texts for java/lang/String.
    void addBefore(const JB_Instruction& instr);
    void addAfter(const JB_Instruction& instr);
    void addBefore(const JB_LinkList& instrs);
    void addAfter(const JB_LinkList& instrs);
    void addBefore(const char* className, const char* methodName, JB_Signature signature, void* args);
    void addAfter(const char* className, const char* methodName, JB_Signature signature, void* args);
    // A call of a Methodref the caller already found (getConstantMethodref): the same code as the named
    // form, without looking the reference up again for every insertion.
    void addBefore(unsigned short methodref, void* args);
    void addBefore(const char* className, const char* methodName, JB_Signature signature, ...);
    void addAfter(const char* className, const char* methodName, JB_Signature signature, ...);

    static void class_init();
    static void class_fini();
    static void* allocate();
    static void deallocate(void* p);
    KODEX_DECLARE_HEAP(10000, 2500);

  protected:
    void initialize0();
    void finalize0();
    // Gives the instruction a fresh chunk of its own holding the given bytes (at most CONTENT_CHUNK_SIZE).
    void takeChunk(const unsigned char* src, unsigned long n);
    void releaseChunk();
    unsigned long operandSize(int n) const;
    unsigned long operandPosition(int n) const;
    long readBytesSigned(unsigned long pos, unsigned long n) const;
    unsigned long readBytesUnsigned(unsigned long pos, unsigned long n) const;
    void writeBytes(unsigned long pos, unsigned long n, unsigned long value);
    JB_Code* ownerForEdit() const;
    // A parsed instruction whose lists change is told to its code, which finalizes just those when it
    // hands its instructions back in bulk.
    void noteEdited() const;
    void generateCall(JB_LinkList& out, const char* className, const char* methodName, JB_Signature signature,
                      void* args);

    friend class JB_Code;
    friend class CodeChangeTable;

    unsigned char* bytes;  // opcode, operands; for a switch also padding and tables as in the class file
    unsigned long length;
    unsigned char width;
    bool ownsContent;
    int32_t pc;
    unsigned short lineNumber;
    bool inserted;        // a copy made by JB_Code::addInstruction: its pc is a new offset once placed
    mutable bool edited;  // a parsed instruction that has had its lists changed
    JB_Code* attr;
    JB_ConstantPool* pool;
    JB_LinkList* beforeList;  // null while empty
    JB_LinkList* afterList;

    // A list for an edit (taken from listPool when there is none yet).
    JB_LinkList* listForEdit(JB_LinkList*& list);
    void releaseLists();
    static kodex::PerThread<ObjectPool*> listPool;  // the before- and after-lists of instructions
    static kodex::PerThread<JB_LinkList*> noList;   // what an instruction without lists reads: never changed

    static kodex::PerThread<FixedSizeHeap*> contentHeap;
    static unsigned char DEFAULT_OPCODE[1];
};

class KODEX_EXPORT JB_InstructionBranch : public JB_Instruction {
  public:
    JB_InstructionBranch();
    virtual ~JB_InstructionBranch();
    void initialize() override;
    virtual void readOperand(ByteCodeIStream& in, OpcodeType op, const JB_Instruction* previous);
    virtual void adjustOffset(const CodeChangeTable& table);

    unsigned long getTarget() const { return target; }
    void setTarget(unsigned long t) { target = static_cast<uint32_t>(t); }

    static const char* const kBranchTooFar;  // the registry's message when a layout is refused

    // The relative offset adjustOffset would write, without writing it; false when it does not fit.
    bool newRelativeOffset(const CodeChangeTable& table, long* relative) const;

    // A parsed 2-byte branch whose offset no longer fits is widened when the code is laid out: goto and
    // jsr become goto_w and jsr_w, a conditional is inverted around a goto_w. Its old bytes stay as they
    // are; the code writer emits writeWidened in their place.
    bool isWidened() const { return widened; }
    void setWidened(bool w) { widened = w; }
    // The widened instruction's bytes for the layout of table.
    void writeWidened(ByteCodeOStream& out, const CodeChangeTable& table) const;
    // The opcode that branches when this conditional does not.
    static OpcodeType invertedCondition(OpcodeType op);

    static void class_init();
    static void class_fini();
    static void* allocate();
    static void deallocate(void* p);
    KODEX_DECLARE_HEAP(1000, 1000);

  protected:
    void initialize0() {
        target = 0;
        widened = false;
    }
    friend class JB_Code;
    uint32_t target;  // absolute old offset, never rewritten
    bool widened;
};

class KODEX_EXPORT JB_InstructionSwitch : public JB_InstructionBranch {
  public:
    enum {
        DEFAULT_FIELD_OFFSET = 0,
        DEFAULT_FIELD_SIZE = 4,
        LOW_FIELD_OFFSET = 4,
        LOW_FIELD_SIZE = 4,
        HIGH_FIELD_OFFSET = 8,
        HIGH_FIELD_SIZE = 4,
        NPAIRS_FIELD_OFFSET = 4,
        NPAIRS_FIELD_SIZE = 4,
        TABLE_SWITCH_ENTRY_OFFSET = 12,
        LOOKUP_SWITCH_ENTRY_OFFSET = 8,
        TABLE_SWITCH_FIELD_SIZE = 4,
        LOOKUP_SWITCH_FIELD_SIZE = 8,
        SWITCH_FIRST_TARGET_OFFSET = 12,
        MAX_PADDING = 3
    };

    JB_InstructionSwitch();
    virtual void initialize();
    virtual void finalize();
    virtual ~JB_InstructionSwitch();
    virtual void readOperand(ByteCodeIStream& in, OpcodeType op, const JB_Instruction* previous);
    virtual void adjustOffset(const CodeChangeTable& table);

    JB_Enumeration* getTargets() const;     // belongs to the switch, like every enumeration
    using JB_InstructionBranch::getTarget;  // the default target
    unsigned long getTarget(long i) const;  // case i
    long getNumTargets() const { return numTargets; }
    long getEntrySize() const { return entrySize; }
    int getNumPadding() const { return static_cast<int>(3 - (static_cast<uint32_t>(pc) & 3)); }
    long getKey(long i) const;  // the match key of case i (low + i for a tableswitch)

    static void class_init();
    static void class_fini();
    static void* allocate();
    static void deallocate(void* p);
    KODEX_DECLARE_HEAP(100, 100);

  protected:
    void initialize0();
    void finalize0();
    JB_Vector targets;  // absolute old offsets of the cases
    int32_t numTargets;
    int32_t entrySize;
};

KODEX_EXPORT std::ostream& operator<<(std::ostream& os, const JB_Instruction& i);
KODEX_EXPORT std::ostream& operator<<(std::ostream& os, const JB_InstructionBranch& i);
KODEX_EXPORT std::ostream& operator<<(std::ostream& os, const JB_InstructionSwitch& i);

#endif
