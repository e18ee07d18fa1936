// The Code attribute of one method. Parsed lazily in three levels (attribute structure, instructions,
// basic blocks); owns the parsed instructions, every copy that edits add, its exception table and its own
// attributes. Written back byte for byte while nothing was inserted, otherwise rebuilt: old bytes copied
// between the change points of its CodeChangeTable and inserted code emitted at them.
// Comes from JB_MethodInfo::codePool; used by one thread at a time (the leader bit set is
// shared by all codes of a thread).
#ifndef KODEX_JB_CODE_H
#define KODEX_JB_CODE_H

#include <stdint.h>

#include <cstdarg>
#include <ostream>

#include "FixedSizeHeap.h"
#include "JB_Attribute.h"
#include "JB_ExceptionTable.h"
#include "JB_LinkList.h"
#include "JB_Signature.h"
#include "OpcodeInfo.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class CodeChangeTable;
class JB_BitSet;
class JB_ConstantPool;
class JB_Instruction;
class JB_LineNumberTable;
class JB_MethodInfo;
class ObjectPool;

class KODEX_EXPORT JB_Code final : public JB_MemberAttribute {
  public:
    KODEX_DECLARE_HEAP(500, 250);
    static const char* const ATTRIBUTE_NAME;  // "Code"
    static const uint32_t MAX_STACK_OFFSET = 0;
    static const uint32_t MAX_LOCALS_OFFSET = 2;
    static const uint32_t CODE_LENGTH_OFFSET = 4;
    static const uint32_t CODE_OFFSET = 8;
    static const uint32_t CODE_HEADER_LENGTH = 8;
    static const uint32_t MAX_CODE_LENGTH = 65535;
    static const uint32_t ATTRIBUTE_COUNT_FIELD_SIZE = 2;
    static const uint32_t EXCEPTION_TABLE_LENGTH_FIELD_SIZE = 2;
    // The body's fixed fields around the code and the exception table: max stack, max locals, code
    // length, attribute count.
    static const uint32_t BODY_FIXED_FIELDS_LENGTH = CODE_HEADER_LENGTH + ATTRIBUTE_COUNT_FIELD_SIZE;
    static const uint32_t EXCEPTION_ENTRY_SIZE = 8;
    // Kinds whose instructions have targets, and kinds after which a basic block ends.
    static const JB_InstructionType branchInstrType[3];
    static const int numBranchInstrType = 3;
    static const JB_InstructionType jumpInstrType[4];
    static const int numJumpInstrType = 4;
    static const char PADDING_CHARS[3];
    // Bytes kept free by getRemainingCapacity.
    static const long CAPACITY_MARGIN = 1000;
    // Instructions by class: parsed ones are taken from them and handed back a whole kind at a time.
    static kodex::PerThread<ObjectPool*> instrPool;
    static kodex::PerThread<ObjectPool*> instrBranchPool;
    static kodex::PerThread<ObjectPool*> instrSwitchPool;
    // Stack maps and local-variable tables, which keep their re-encoding buffers from use to use.
    static kodex::PerThread<ObjectPool*> stackMapPool;
    static kodex::PerThread<ObjectPool*> localVariablesPool;
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_Code();
    void initialize() override;
    void finalize() override;

    // Attaches the code to its pool and method and names the attribute "Code". parsed: the attribute is
    // read next, which sets the name, so the pool is not searched for it.
    void reinitialize(JB_ConstantPool* p, JB_MethodInfo* m, bool parsed = false);

    // The three parse levels; each runs once.
    void parse() const;
    void parseCode() const;
    void parseBasicBlocks() const;
    bool isParsed() const { return parsed; }
    bool isCodeParsed() const { return parsedCode; }
    bool isModified() const { return modified; }

    unsigned long getCodeLength() const;
    unsigned short getMaxStack() const;
    unsigned short getMaxLocals() const;
    void setMaxStack(unsigned short v);
    void setMaxLocals(unsigned short v);
    // Entries of the exception table (parses first).
    unsigned short getExceptionTableLength() const;
    // Code attributes (parses first).
    unsigned short getCodeAttributeCount() const;

    // Enumerations over the parsed instructions; they belong to the code. Added copies are in none.
    JB_LinkList::Enumeration* getInstructions();
    JB_LinkList::Enumeration* getInstructionsByType(JB_InstructionType type);
    JB_LinkList::Enumeration* getInstructionsByLine();
    JB_LinkList::Enumeration* getBasicBlocks();
    const JB_LinkList& getInstructionList() const;
    const JB_LinkList& getLineStarts() const;
    const JB_LinkList& getBasicBlockList() const;

    JB_ExceptionTable& getExceptionTable();
    const JB_ExceptionTable& getExceptionTable() const;
    bool hasExceptionTable() const;
    JB_LineNumberTable* getLineNumberTable();
    const JB_LineNumberTable* getLineNumberTable() const;
    bool hasLineNumberTable() const;
    const JB_LinkList& getCodeAttributes() const;

    // A new body: the instructions' bytes, an empty exception table, no attributes. Max stack and max
    // locals are the caller's to set.
    void setInitialInstructions(const JB_LinkList& instrs);
    void setInitialInstructions(const JB_Instruction& instr);

    // Copies owned by the code, not placed anywhere yet.
    JB_Instruction* addInstruction(const JB_Instruction& t);
    JB_LinkList& addInstruction(const JB_LinkList& in, JB_LinkList& out);
    void updateCodeChangeTable();
    void adjustOffsets();
    // Drops every insertion (the copies, the before- and after-lists, the change table), so the body is
    // written as read again; max stack and max locals keep what was set. For a caller whose edit of one
    // method was refused (it does not fit, or a check failed part-way) and who keeps the rest of the class.
    void discardEdits();
    const CodeChangeTable* getChangeTable() const { return changeTable; }
    // The parsed instructions of one kind, in code order (parses first).
    const JB_LinkList& getInstructionsOfType(JB_InstructionType type) const;
    uint32_t getWidenedConditionals() const { return widenedConditionals; }
    long getAddedLength() const { return addedLength; }

    // Insertion at method entry (before the first instruction) and before every return.
    void addBefore(const JB_Instruction& instr);
    void addBefore(const JB_LinkList& instrs);
    void addBefore(const char* className, const char* methodName, JB_Signature signature, void* args);
    void addBefore(const char* className, const char* methodName, JB_Signature signature, ...);
    void addAfter(const JB_Instruction& instr);
    void addAfter(const JB_LinkList& instrs);
    void addAfter(const char* className, const char* methodName, JB_Signature signature, void* args);
    void addAfter(const char* className, const char* methodName, JB_Signature signature, ...);
    // The same with a Methodref the caller already found.
    void addBefore(unsigned short methodref, void* args);
    void addAfter(unsigned short methodref, void* args);

    // Argument slots are uintptr_t: integers for B/S/I, pointers to NUL-terminated texts for String.
    void generateParameterPassingInstructions(JB_LinkList& out, JB_Signature signature, void* args);
    void generateMethodCallingInstructions(JB_LinkList& out, unsigned short methodref, void* args);
    // Collects a variadic argument list into slots by the signature's argument kinds.
    static void collectArguments(JB_Signature signature, va_list ap, uintptr_t* slots,
                                 unsigned long maxSlots);
    long getRemainingCapacity() const;

    unsigned long getWriteLength() const override;
    void writeCode(ByteCodeOStream& out);

    void initialize0();
    void finalize0();

    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_Code& code);
    friend class JB_Instruction;
    friend KODEX_EXPORT std::ostream& operator<<(std::ostream& out, const JB_Code& code);

  private:
    void parse0();
    void parseCode0();
    void parseBasicBlocks0();
    JB_Instruction* parseInstruction(ByteCodeIStream& in, const JB_Instruction* previous);
    JB_Instruction* addInstruction0(const JB_Instruction& t);
    // A generated plain instruction given as its bytes, copied into the code and appended to out; no
    // temporary instruction object is needed (a failed check could jump over its destructor).
    JB_Instruction* addGenerated(JB_LinkList& out, const unsigned char* bytes, unsigned long length);
    void setInitialBody(const JB_Instruction* single, const JB_LinkList* list);
    void markChanged();
    // Checks every new offset and relative branch offset before anything is written in place.
    void checkLayout() const;
    // checkLayout once per layout: the table, and everything re-encoded from it, stays until an edit.
    void ensureLayoutChecked();
    // Marks the parsed 16-bit branches that the current table leaves out of reach; true when any was.
    bool widenBranchesOutOfReach();
    void releaseInstructions();
    static ObjectPool* poolFor(int type);
    void releaseAdded();
    unsigned long rebuiltWriteLength() const;
    uint32_t exceptionTableOffset() const { return CODE_OFFSET + static_cast<uint32_t>(getCodeLength()); }

    JB_ExceptionTable exceptionTable;
    JB_LinkList codeAttributes;
    bool parsed;
    bool parsedCode;
    bool parsedBasicBlock;
    bool modified;
    bool changedCode;
    bool changeTableStale;
    bool layoutChecked;            // checkLayout passed for the current change table
    uint32_t widenedConditionals;  // conditionals the layout inverts around a goto_w
    JB_LinkList instructions;
    JB_LinkList instructionsByType[NUM_INSTRUCTION_TYPES];
    JB_LinkList lineStarts;
    JB_LinkList basicBlocks;
    JB_LinkList addedInstructions;
    JB_LinkList addedBranches;
    // Copies on their way to a list head (an after-list), kept here rather than in a local list so that
    // a failed check never jumps over a container; emptied before each use and with the code.
    JB_LinkList staging;
    // Parsed instructions whose before- or after-lists changed: the only ones finalized on release.
    JB_LinkList edited;
    int32_t addedLength;
    JB_LineNumberTable* lineNumberTable;
    CodeChangeTable* changeTable;

    static kodex::PerThread<JB_BitSet*> bits;
};

// True when the attribute at the stream position is named "Code"; the stream does not move.
KODEX_EXPORT bool nextIsCode(const ByteCodeIStream& in, const JB_ConstantPool& pool);
// Byte for byte while nothing was inserted; otherwise the rebuilt form, which maps every branch operand
// into the class image first (so the code is not const).
KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_Code& code);
// "Method ", the owning method, the instruction listing and the exception table.
KODEX_EXPORT std::ostream& operator<<(std::ostream& out, const JB_Code& code);

#endif
