// The entries of a constant pool, one class per kind. Each entry knows its index, its tag (fixed when the
// object is first made) and its pool; texts live in the owning class model's memory buffer. Entries come
// from per-kind heaps and object pools (JB_ConstantPool::cpObjectPools) and go back there with their pool.
// One thread at a time, like its model.
#ifndef KODEX_JB_CONSTANT_POOL_ENTRY_H
#define KODEX_JB_CONSTANT_POOL_ENTRY_H

#include <stdint.h>

#include "Finalizable.h"
#include "FixedSizeHeap.h"
#include "JB_Signature.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class JB_ConstantPool;

enum JB_ConstantPoolType {
    CONSTANT_Invalid = 0,
    CONSTANT_Utf8 = 1,
    CONSTANT_Integer = 3,
    CONSTANT_Float = 4,
    CONSTANT_Long = 5,
    CONSTANT_Double = 6,
    CONSTANT_Class = 7,
    CONSTANT_String = 8,
    CONSTANT_Fieldref = 9,
    CONSTANT_Methodref = 10,
    CONSTANT_InterfaceMethodref = 11,
    CONSTANT_NameAndType = 12,
    CONSTANT_MethodHandle = 15,
    CONSTANT_MethodType = 16,
    CONSTANT_Dynamic = 17,
    CONSTANT_InvokeDynamic = 18,
    CONSTANT_Module = 19,
    CONSTANT_Package = 20,
};

class KODEX_EXPORT JB_ConstantPoolEntry : public Finalizable {
  public:
    static const int TAG_COUNT = 21;
    // Bytes an entry of each kind takes in a class file (Utf8: tag and length only).
    static const uint16_t EntryLength[TAG_COUNT];
    // The class-file major version that introduced each kind; an older file holding it is rejected as if
    // the tag were unknown.
    static const uint16_t FirstVersion[TAG_COUNT];
    // Fills position 0 of every pool and the position after every Long and Double.
    static JB_ConstantPoolEntry INVALID_ENTRY;

    explicit JB_ConstantPoolEntry(JB_ConstantPoolType tag);
    void initialize() override;
    void finalize() override;
    virtual ~JB_ConstantPoolEntry();
    virtual bool isValid() const;
    virtual const char* getUtf8() const;
    virtual const char* getClassName() const;
    virtual const char* getName() const;
    virtual JB_Signature getSignature() const;
    virtual unsigned long getWriteLength() const;
    virtual void read(ByteCodeIStream& in);
    virtual void write(ByteCodeOStream& out) const;

    uint16_t getIndex() const { return index; }
    JB_ConstantPoolType getTag() const { return tag; }
    JB_ConstantPool* getPool() const { return pool; }
    void setPool(JB_ConstantPool* p);  // check "p != NULL"
    void setIndex(uint16_t i) { index = i; }

    void initialize0();
    void finalize0() {}

  protected:
    // Tells the pool when an entry already in it changes, so its finding indexes start again.
    void changed() const;
    // The pool's entry at i, or the invalid entry when i is outside the pool.
    const JB_ConstantPoolEntry& getEntry0(uint16_t i) const;
    // Consumes the tag byte; it must equal this entry's tag.
    void readTag(ByteCodeIStream& in) const;

  private:
    uint16_t index;
    JB_ConstantPoolType tag;
    JB_ConstantPool* pool;
};

// Allocation members shared by every concrete kind: heap, pool hooks and life-cycle hooks.
#define KODEX_CONSTANT_ENTRY_MEMBERS(capacity, increment) \
    KODEX_DECLARE_HEAP(capacity, increment);              \
    static void* allocate();                              \
    static void deallocate(void* p);                      \
    static void class_init();                             \
    static void class_fini()

class KODEX_EXPORT JB_ConstantUtf8 : public JB_ConstantPoolEntry {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(100, 50);
    JB_ConstantUtf8();
    ~JB_ConstantUtf8() override;
    void initialize() override;
    const char* getUtf8() const override { return string; }
    unsigned long getWriteLength() const override { return 3ul + length; }
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;

    uint16_t getLength() const { return length; }
    // Replaces the text (copied into the class model's buffer) and adjusts the pool's write length.
    void setUtf8(uint16_t len, const char* bytes);
    // Sets the text when the entry is first made (the pool's write length is added afterwards).
    void assign(uint16_t len, const char* bytes);

    void initialize0() {
        length = 0;
        string = nullptr;
    }

  private:
    uint16_t length;
    char* string;
};

// Integer and Float: 32 bits as stored.
class KODEX_EXPORT JB_ConstantNumber : public JB_ConstantPoolEntry {
  public:
    explicit JB_ConstantNumber(JB_ConstantPoolType tag) : JB_ConstantPoolEntry(tag), value(0) {}
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint32_t getValue() const { return value; }
    void setValue(uint32_t v) {
        value = v;
        changed();
    }

  private:
    uint32_t value;
};

class KODEX_EXPORT JB_ConstantInteger : public JB_ConstantNumber {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(30, 10);
    JB_ConstantInteger() : JB_ConstantNumber(CONSTANT_Integer) {}
};

class KODEX_EXPORT JB_ConstantFloat : public JB_ConstantNumber {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(20, 10);
    JB_ConstantFloat() : JB_ConstantNumber(CONSTANT_Float) {}
};

// Long and Double: high and low 32 bits; they take two positions in the pool.
class KODEX_EXPORT JB_ConstantDNumber : public JB_ConstantPoolEntry {
  public:
    explicit JB_ConstantDNumber(JB_ConstantPoolType tag) : JB_ConstantPoolEntry(tag), high(0), low(0) {}
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint32_t getHigh() const { return high; }
    uint32_t getLow() const { return low; }

  private:
    uint32_t high;
    uint32_t low;
};

class KODEX_EXPORT JB_ConstantLong : public JB_ConstantDNumber {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(20, 10);
    JB_ConstantLong() : JB_ConstantDNumber(CONSTANT_Long) {}
};

class KODEX_EXPORT JB_ConstantDouble : public JB_ConstantDNumber {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(20, 10);
    JB_ConstantDouble() : JB_ConstantDNumber(CONSTANT_Double) {}
};

class KODEX_EXPORT JB_ConstantClass : public JB_ConstantPoolEntry {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(30, 10);
    JB_ConstantClass() : JB_ConstantPoolEntry(CONSTANT_Class), nameIndex(0) {}
    bool isValid() const override;
    const char* getClassName() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint16_t getNameIndex() const { return nameIndex; }
    void setNameIndex(uint16_t i) {
        nameIndex = i;
        changed();
    }

  private:
    uint16_t nameIndex;
};

class KODEX_EXPORT JB_ConstantString : public JB_ConstantPoolEntry {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(50, 25);
    JB_ConstantString() : JB_ConstantPoolEntry(CONSTANT_String), stringIndex(0) {}
    bool isValid() const override;
    const char* getUtf8() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint16_t getStringIndex() const { return stringIndex; }
    void setStringIndex(uint16_t i) {
        stringIndex = i;
        changed();
    }

  private:
    uint16_t stringIndex;
};

// Fieldref, Methodref and InterfaceMethodref.
class KODEX_EXPORT JB_ConstantRef : public JB_ConstantPoolEntry {
  public:
    explicit JB_ConstantRef(JB_ConstantPoolType tag)
        : JB_ConstantPoolEntry(tag), classIndex(0), nameAndTypeIndex(0) {}
    bool isValid() const override;
    const char* getClassName() const override;
    const char* getName() const override;
    JB_Signature getSignature() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint16_t getClassIndex() const { return classIndex; }
    uint16_t getNameAndTypeIndex() const { return nameAndTypeIndex; }
    void setIndexes(uint16_t cls, uint16_t nat) {
        classIndex = cls;
        nameAndTypeIndex = nat;
        changed();
    }

  private:
    uint16_t classIndex;
    uint16_t nameAndTypeIndex;
};

class KODEX_EXPORT JB_ConstantFieldref : public JB_ConstantRef {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(30, 10);
    JB_ConstantFieldref() : JB_ConstantRef(CONSTANT_Fieldref) {}
};

class KODEX_EXPORT JB_ConstantMethodref : public JB_ConstantRef {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(100, 50);
    JB_ConstantMethodref() : JB_ConstantRef(CONSTANT_Methodref) {}
};

class KODEX_EXPORT JB_ConstantInterfaceMethodref : public JB_ConstantRef {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(20, 10);
    JB_ConstantInterfaceMethodref() : JB_ConstantRef(CONSTANT_InterfaceMethodref) {}
};

class KODEX_EXPORT JB_ConstantNameAndType : public JB_ConstantPoolEntry {
  public:
    KODEX_CONSTANT_ENTRY_MEMBERS(100, 50);
    JB_ConstantNameAndType() : JB_ConstantPoolEntry(CONSTANT_NameAndType), nameIndex(0), descriptorIndex(0) {}
    bool isValid() const override;
    const char* getName() const override;
    JB_Signature getSignature() const override;
    void read(ByteCodeIStream& in) override;
    void write(ByteCodeOStream& out) const override;
    uint16_t getNameIndex() const { return nameIndex; }
    uint16_t getDescriptorIndex() const { return descriptorIndex; }
    void setIndexes(uint16_t name, uint16_t descriptor) {
        nameIndex = name;
        descriptorIndex = descriptor;
        changed();
    }

  private:
    uint16_t nameIndex;
    uint16_t descriptorIndex;
};

#endif
