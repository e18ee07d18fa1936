// The in-memory model of one class file: read lazily from its bytes, questioned, changed and written.
// Owns its constant pool, members, attributes, interface array and the memory buffer that holds every
// string and attribute body it creates; all of them go back to their pools when the model is destroyed.
// A model built without copy reads the caller's bytes for as long as it lives. Single-threaded.
#ifndef KODEX_JB_CLASS_INFO_H
#define KODEX_JB_CLASS_INFO_H

#include <stdint.h>

#include <ostream>

#include "JB_AccessFlags.h"
#include "JB_ByteCodeBuffer.h"
#include "JB_ConstantPool.h"
#include "JB_LinkList.h"
#include "JB_MemoryBuffer.h"
#include "JB_Signature.h"
#include "JB_Vector.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class JB_Attribute;
class JB_ClassAttribute;
class JB_Enumeration;
class JB_FieldInfo;
class JB_MethodInfo;
class JB_SourceFile;
class ObjectPool;

class KODEX_EXPORT JB_ClassInfo : private JB_ByteCodeBuffer {
  public:
    static const uint32_t JAVA_MAGIC = 0xCAFEBABE;
    static const uint16_t REQUIRE_VERSION = 45;
    static const uint32_t CLASS_HEADER_SIZE = 8;
    static const uint32_t CLASS_INFO_SIZE = 6;
    static const uint32_t INTERFACES_COUNT_FIELD_SIZE = 2;
    static const uint32_t INTERFACE_ENTRY_SIZE = 2;
    static const uint32_t FIELDS_COUNT_FIELD_SIZE = 2;
    static const uint32_t METHODS_COUNT_FIELD_SIZE = 2;
    static const uint32_t ATTRIBUTES_COUNT_FIELD_SIZE = 2;
    static const uint32_t MAX_COUNT = 65535;
    static kodex::PerThread<ObjectPool*> fieldInfoPool;
    static kodex::PerThread<ObjectPool*> methodInfoPool;
    static kodex::PerThread<ObjectPool*> attributeInfoPool;
    static kodex::PerThread<ObjectPool*> srcFilePool;
    static void class_init();
    static void class_fini();

    // Zero length or null bytes leave an empty model that fails every question.
    JB_ClassInfo(long length, char* bytes, bool copy);
    ~JB_ClassInfo() override;

    // Parses once; a failed parse leaves its failure in the error registry (or jumps to the caller's
    // recovery point) and a model fit only for destruction.
    void parse() const;
    // Parses again under the library's own recovery point: 1 when the class is valid, else 0.
    int isValid();
    bool isParsed() const { return (state & PARSED) != 0; }
    bool isModified() const { return (state & MODIFIED) != 0; }
    void setModified() { state |= MODIFIED; }

    // 0 for a model whose parse failed.
    unsigned long getWriteLength() const;
    // Writes exactly getWriteLength() bytes; 1 on success, 0 on failure (wrong length, a model whose
    // parse failed).
    int write(unsigned long length, char* buffer);
    void write(ByteCodeOStream& out);

    const char* getName() const;
    const char* getSuperClassName() const;
    JB_Enumeration* getInterfaceNames();
    uint16_t getNameIndex() const;
    uint16_t getSuperClassNameIndex() const;
    JB_AccessFlags getAccessFlags() const;
    void setAccessFlags(JB_AccessFlags flags);
    uint16_t getMajorVersion() const;
    uint16_t getMinorVersion() const;
    uint16_t getInterfaceCount() const;
    JB_ConstantPool& getConstantPool() { return constantPool; }
    const JB_ConstantPool& getConstantPool() const { return constantPool; }

    JB_Enumeration* getFields();
    JB_Enumeration* getMethods();
    JB_Enumeration* getAttributes();
    uint32_t getFieldCount() const;
    uint32_t getMethodCount() const;
    uint32_t getAttributeCount() const;
    JB_MethodInfo* findMethod(const char* name);
    const JB_MethodInfo* findMethod(const char* name) const;
    JB_MethodInfo* findMethod(const char* name, JB_Signature sig);
    const JB_MethodInfo* findMethod(const char* name, JB_Signature sig) const;
    JB_MethodInfo* findMethod0(const char* name) const;
    JB_MethodInfo* findMethod0(const char* name, JB_Signature sig) const;
    JB_Attribute* findAttribute(const char* name);
    JB_SourceFile* getSourceFile();
    bool hasSourceFile();
    const char* getSourceFileName();
    bool hasFinalizeMethod();
    bool isSystemClass();
    unsigned long sizeOf();

    JB_FieldInfo* addField(uint16_t nameIndex, uint16_t descriptorIndex);
    JB_FieldInfo* addField(const char* name, JB_Signature sig);
    JB_MethodInfo* addMethod(uint16_t nameIndex, uint16_t descriptorIndex);
    JB_MethodInfo* addMethod(const char* name, JB_Signature sig);
    JB_ClassAttribute* addAttribute(const char* name, unsigned long length, const char* bytes);
    JB_ClassAttribute* addAttribute(uint16_t nameIndex, unsigned long length, const char* bytes);

    // Memory of the model's buffer, valid while the model lives; each checks "size <= CHUNK_SIZE".
    char* bufferString(const char* s);
    char* bufferString(unsigned long n, const char* bytes);
    char* bufferString(unsigned long n);

    using JB_ByteCodeBuffer::getBuffer;
    using JB_ByteCodeBuffer::getBufferLength;

    JB_ClassInfo(const JB_ClassInfo&) = delete;
    JB_ClassInfo& operator=(const JB_ClassInfo&) = delete;

    friend KODEX_EXPORT std::ostream& operator<<(std::ostream& out, const JB_ClassInfo& cls);

  private:
    // BROKEN: a parse that failed; such a model holds part of the class and is never written.
    enum : uint32_t { PARSED = 0x80000000u, MODIFIED = 0x40000000u, BROKEN = 0x20000000u };

    void parse0();
    void write0(ByteCodeOStream& out);  // with every length already known
    void readMembers(ByteCodeIStream& in);
    void readAttributes(ByteCodeIStream& in);
    void validateMethod(JB_MethodInfo* method);
    // The class name of the Class entry at index; fails without a message when it is no Class.
    const char* classNameAt(uint16_t index) const;
    void release();

    uint16_t minorVersion;
    uint16_t majorVersion;
    JB_ConstantPool constantPool;
    JB_AccessFlags accessFlags;
    uint16_t thisClass;
    uint16_t superClass;
    uint16_t interfaceCount;
    uint16_t* interfaces;
    JB_Vector fields;
    JB_Vector methods;
    JB_LinkList attributes;
    JB_SourceFile* sourceFile;
    uint32_t sourceFileCount;    // 1 when the SourceFile read leads the attribute list
    const char* classInfoBlock;  // access flags .. interfaces inside the class bytes, as read
    JB_Vector interfaceNames;
    uint32_t state;
    JB_MemoryBuffer memory;
};

// Flags, name, " extends ", super, interfaces, then every field and method on its own line.
KODEX_EXPORT std::ostream& operator<<(std::ostream& out, const JB_ClassInfo& cls);

#endif
