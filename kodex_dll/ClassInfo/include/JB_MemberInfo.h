// What fields and methods share: access flags, name and signature as pool indexes, and the member's
// attributes (JB_MemberAttribute*, owned; they go back to memberAttrPool when the member is released).
// Members come from the class model's pools and belong to one class model. Single-threaded.
#ifndef KODEX_JB_MEMBER_INFO_H
#define KODEX_JB_MEMBER_INFO_H

#include <stdint.h>

#include <ostream>

#include "Finalizable.h"
#include "JB_AccessFlags.h"
#include "JB_LinkList.h"
#include "JB_Signature.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class JB_Attribute;
class JB_ClassInfo;
class JB_ConstantPool;
class JB_Enumeration;
class JB_MemberAttribute;
class ObjectPool;

class KODEX_EXPORT JB_MemberInfo : public Finalizable {
  public:
    static const uint32_t HEADER_LENGTH = 6;
    static kodex::PerThread<ObjectPool*> memberAttrPool;
    static void class_init();
    static void class_fini();

    JB_MemberInfo() : attributes() { initialize0(); }
    void initialize() override;
    void finalize() override;
    virtual unsigned long getWriteLength() const;
    virtual ~JB_MemberInfo();

    void reinitialize(JB_ConstantPool* p, JB_ClassInfo* cls);  // check "p != NULL && cls != NULL"
    JB_ConstantPool* getConstantPool() const;                  // check "pool != NULL"
    JB_ClassInfo* getClass() const;                            // check "clazz != NULL"

    JB_AccessFlags getAccessFlags() const { return accessFlags; }
    void setAccessFlags(JB_AccessFlags f) { accessFlags = f; }
    void setAccessFlags0(JB_AccessFlags f) { accessFlags = f; }
    uint16_t getNameIndex() const { return nameIndex; }
    uint16_t getSignatureIndex() const { return signatureIndex; }
    void setNameIndex0(uint16_t i) { nameIndex = i; }
    void setSignatureIndex0(uint16_t i) { signatureIndex = i; }

    const char* getName() const;
    JB_Signature getSignature() const;
    // The entry must be a Utf8; marks the class modified.
    void setNameIndex(uint16_t index);
    void setSignatureIndex(uint16_t index);
    void setName(const char* name);
    void setSignature(JB_Signature sig);

    JB_MemberAttribute* addAttribute0();
    JB_MemberAttribute* addAttribute(const char* name, unsigned long length, const char* bytes);
    JB_MemberAttribute* addAttribute(uint16_t nameIndex, unsigned long length, const char* bytes);
    JB_Attribute* findAttribute(const char* name) const;
    JB_Enumeration* getAttributes();  // belongs to the attribute list
    uint32_t getAttributeCount() const { return attributes.getCount(); }
    // The attributes in output order, for walking without registering an enumeration.
    const JB_LinkList& getAttributeList() const { return attributes; }

    void initialize0();
    void finalize0();

  protected:
    // Reads flags, name, signature and the attribute count; the subclass reads each attribute.
    uint32_t readHeader(ByteCodeIStream& in);
    // Writes the header and every attribute in list order; special goes through writeSpecial (a code
    // body maps its branch operands into the class image as it is written, so nothing here is const).
    void writeMember(ByteCodeOStream& out, JB_MemberAttribute* special,
                     void (*writeSpecial)(ByteCodeOStream&, JB_MemberAttribute&));

    JB_LinkList attributes;  // JB_MemberAttribute*, output order

  private:
    JB_AccessFlags accessFlags;
    uint16_t nameIndex;
    uint16_t signatureIndex;
    JB_ConstantPool* pool;
    JB_ClassInfo* clazz;
};

// Flags, name, " [", signature, "]".
KODEX_EXPORT std::ostream& operator<<(std::ostream& out, const JB_MemberInfo& member);

#endif
