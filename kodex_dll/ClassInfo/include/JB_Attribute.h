// Attributes of classes and members: a name index, a length and a body that is never owned (a view into
// the class-file bytes when read, memory of the class model's buffer when created). Bodies the library
// does not interpret are written back byte for byte. Objects live in their pools (no virtual destructor
// use); one thread at a time, like its model.
#ifndef KODEX_JB_ATTRIBUTE_H
#define KODEX_JB_ATTRIBUTE_H

#include <stdint.h>

#include "Finalizable.h"
#include "FixedSizeHeap.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class JB_ClassInfo;
class JB_ConstantPool;
class JB_MemberInfo;

class KODEX_EXPORT JB_Attribute : public Finalizable {
  public:
    static const uint32_t HEADER_LENGTH = 6;  // u2 name index + u4 length
    static const uint32_t NAME_INDEX_FIELD_OFFSET = 0;

    JB_Attribute() { initialize0(); }
    void initialize() override { initialize0(); }
    void finalize() override {}
    virtual unsigned long getAttributeLength() const { return length; }
    virtual const char* getAttribute() const { return body; }
    virtual char* getAttribute() { return body; }
    virtual unsigned long getWriteLength() const { return getAttributeLength() + HEADER_LENGTH; }

    // The name's text; the name entry must be a Utf8.
    const char* getName() const;
    // The name becomes the found-or-added Utf8 for name; marks the class modified.
    void setName(const char* name);
    // Refuses (error -1, nothing changed) an index that does not lead to a Utf8 entry.
    void setNameIndex(uint16_t index);
    uint16_t getNameIndex() const { return nameIndex; }
    bool isCreated() const { return created; }
    JB_ConstantPool* getConstantPool() const { return pool; }

    // Library-internal: set up a created attribute's header and body.
    void setNameIndex0(uint16_t index) { nameIndex = index; }
    void setBody(uint32_t len, char* bytes) {
        length = len;
        body = bytes;
    }
    void setConstantPool(JB_ConstantPool* p) { pool = p; }
    // The class whose model holds this attribute (null when unattached).
    virtual JB_ClassInfo* getOwningClass() const { return nullptr; }

    void initialize0() {
        created = true;
        nameIndex = 0;
        length = 0;
        body = nullptr;
        pool = nullptr;
    }
    void finalize0() {}

    friend KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_Attribute& attr);
    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_Attribute& attr);

  protected:
    ~JB_Attribute() = default;  // attributes die in their pools

  private:
    bool created;
    uint16_t nameIndex;
    uint32_t length;
    char* body;
    JB_ConstantPool* pool;
};

KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_Attribute& attr);
KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_Attribute& attr);

// True when the attribute at the stream position is named name (the stream does not move). The name
// entry's text is asked for, so a name index leading to anything but a Utf8 or String fails.
KODEX_EXPORT bool nextAttributeIs(const ByteCodeIStream& in, const JB_ConstantPool& pool, const char* name);

// An attribute of a class.
class KODEX_EXPORT JB_ClassAttribute : public JB_Attribute {
  public:
    KODEX_DECLARE_HEAP(100, 50);
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_ClassAttribute() { initialize0(); }
    void initialize() override {
        JB_Attribute::initialize0();
        initialize0();
    }
    void reinitialize(JB_ConstantPool* p, JB_ClassInfo* cls);  // checks "cls != NULL", "p != NULL"
    JB_ClassInfo* getOwningClass() const override { return clazz; }
    JB_ClassInfo* getClass() const { return clazz; }

    void initialize0() { clazz = nullptr; }

  protected:
    ~JB_ClassAttribute() = default;

  private:
    JB_ClassInfo* clazz;
};

// An attribute of a field or method.
class KODEX_EXPORT JB_MemberAttribute : public JB_Attribute {
  public:
    KODEX_DECLARE_HEAP(100, 50);
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_MemberAttribute() { initialize0(); }
    void initialize() override {
        JB_Attribute::initialize0();
        initialize0();
    }
    void reinitialize(JB_ConstantPool* p, JB_MemberInfo* m);  // checks "m != NULL", "p != NULL"
    JB_MemberInfo* getMember() const;                         // check "member != NULL"
    JB_ClassInfo* getOwningClass() const override;

    void initialize0() { member = nullptr; }

  protected:
    ~JB_MemberAttribute() = default;

  private:
    JB_MemberInfo* member;
};

#endif
