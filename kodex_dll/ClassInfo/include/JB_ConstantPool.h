// The constant pool of one class model: one entry object per position (position 0 and the one after each
// Long/Double hold the invalid entry), a newest-first list per kind, hash indexes that answer the finding
// operations as a walk of those lists would (ConstantPoolIndex), and the byte length it takes when written.
// Owns its entries and gives them back to the per-kind object pools (cpObjectPools) when destroyed.
// One thread at a time, like its model.
#ifndef KODEX_JB_CONSTANT_POOL_H
#define KODEX_JB_CONSTANT_POOL_H

#include <stdint.h>

#include "ConstantPoolIndex.h"
#include "JB_ByteCodeBuffer.h"
#include "JB_ConstantPoolEntry.h"
#include "JB_LinkList.h"
#include "JB_Vector.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class JB_ClassInfo;
class JB_Enumeration;
class ObjectPool;

class KODEX_EXPORT JB_ConstantPool : private JB_ByteCodeBuffer {
  public:
    static const uint32_t LENGTH_FIELD_SIZE = 2;
    static const uint32_t MAX_POSITIONS = 65535;
    // The version a pool reads as until its class says otherwise.
    static const uint16_t OLDEST_VERSION = 45;
    // Object pools by tag; slots 0 and 2 (and anything unused) have no allocation functions.
    static kodex::PerThread<ObjectPool**> cpObjectPools;
    static void class_init();
    static void class_fini();

    JB_ConstantPool();
    ~JB_ConstantPool() override;
    void initialize() override;
    void finalize() override;
    void initialize0();
    void finalize0();

    // Positions, 1 for an empty pool.
    uint32_t getSize() const { return entries.getCount(); }
    // The entry at index, or the invalid entry for an index at or past getSize().
    JB_ConstantPoolEntry& operator[](uint16_t index);
    const JB_ConstantPoolEntry& operator[](uint16_t index) const;
    // Over every position, 0 included (belongs to the pool).
    JB_Enumeration* getEnumeration();
    // Over the entries of one kind, newest first (belongs to the pool).
    JB_Enumeration* getEntryByType(JB_ConstantPoolType type);
    unsigned long getWriteLength() const { return writeLength; }
    JB_ClassInfo* getClass() const;  // check "clazz != NULL"
    void reinitialize(JB_ClassInfo* cls);
    using JB_ByteCodeBuffer::getBuffer;
    using JB_ByteCodeBuffer::getBufferLength;

    // Append a new entry and return its index.
    uint16_t addConstantUtf8(const char* s);
    uint16_t addConstantInteger(long v);
    uint16_t addConstantClass(uint16_t nameIndex);
    uint16_t addConstantClass(const char* name);
    uint16_t addConstantString(uint16_t utf8Index);
    uint16_t addConstantString(const char* s);
    uint16_t addConstantNameAndType(uint16_t nameIndex, uint16_t descriptorIndex);
    uint16_t addConstantFieldref(uint16_t classIndex, uint16_t nameAndTypeIndex);
    uint16_t addConstantMethodref(uint16_t classIndex, uint16_t nameAndTypeIndex);
    uint16_t addConstantInterfaceMethodref(uint16_t classIndex, uint16_t nameAndTypeIndex);

    // Find an equal entry of the kind, else add one.
    uint16_t getConstantUtf8(const char* s);
    uint16_t getConstantString(const char* s);
    uint16_t getConstantClass(const char* name);
    uint16_t getConstantInteger(long v);
    uint16_t getConstantMethodref(const char* className, const char* methodName, JB_Signature sig);

    // The major version of the class file the pool belongs to: it decides which kinds reading accepts and
    // how its code reads opcode 186. Set by the class model before reading.
    uint16_t getMajorVersion() const { return majorVersion; }
    void setMajorVersion(uint16_t v) { majorVersion = v; }

    // Library-internal: the write length follows a Utf8 entry's change of text.
    void adjustWriteLength(long delta) { writeLength += delta; }
    // Library-internal: an entry already in the pool changed, so the finding indexes start again.
    void entryChanged();

    friend KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_ConstantPool& pool);
    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_ConstantPool& pool);

    // Methodref questions a pool answers by walking its references before it indexes them: indexing
    // every reference costs more than the walks of the few questions most pools are asked (an
    // instrumented class asks three). Both give the same answers.
    static const uint16_t WALKED_METHODREF_QUESTIONS = 8;

    JB_ConstantPool(const JB_ConstantPool&) = delete;
    JB_ConstantPool& operator=(const JB_ConstantPool&) = delete;

  private:
    uint16_t addEntry0(JB_ConstantPoolEntry* entry);
    // A fresh or recycled entry of the kind, attached to this pool.
    JB_ConstantPoolEntry* makeEntry(JB_ConstantPoolType type);
    uint16_t addConstantRef0(JB_ConstantPoolType type, uint16_t classIndex, uint16_t nameAndTypeIndex);
    ConstantPoolIndex& finder();
    void walkMethodrefs(const char* className, const char* methodName, JB_Signature sig,
                        ConstantPoolIndex::MethodrefMatch* out);
    void releaseEntries();

    JB_Vector entries;
    JB_LinkList byType[JB_ConstantPoolEntry::TAG_COUNT];
    unsigned long writeLength;
    JB_ClassInfo* clazz;
    uint16_t majorVersion;
    ConstantPoolIndex* index;           // made on the first finding operation
    uint16_t walkedMethodrefQuestions;  // of the first WALKED_METHODREF_QUESTIONS
};

KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_ConstantPool& pool);
KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_ConstantPool& pool);

#endif
