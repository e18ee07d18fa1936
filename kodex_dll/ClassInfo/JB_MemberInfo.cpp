/*
 * Stores the header and attribute list of a class member, and reads, edits and writes them. Name
 * and signature are kept as constant-pool indices and resolved to text on each call to getName()
 * or getSignature(). Attribute objects come from memberAttrPool, a per-thread pool shared between
 * members, and go back to it in finalize0() or the destructor. class_init() must have created that
 * pool before attributes are added, and reinitialize() must have supplied pool and clazz before
 * names are resolved or attributes added.
 */
#include "JB_MemberInfo.h"

#include <string.h>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_Attribute.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantPool.h"
#include "ObjectPool.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

kodex::PerThread<ObjectPool*> JB_MemberInfo::memberAttrPool KODEX_THREAD_SLOT;

void JB_MemberInfo::class_init() {
    memberAttrPool =
        new ObjectPool(JB_MemberAttribute::allocate, JB_MemberAttribute::deallocate, true, false);
}

void JB_MemberInfo::class_fini() {
    delete memberAttrPool;
    memberAttrPool = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_MemberInfo, JB_MemberInfo);

namespace {

// The list's void* is taken as the address of the Finalizable base, so the cast goes through that
// type. A direct cast would give a wrong address if that base did not sit at the start of the
// object.
JB_MemberAttribute* attributeOf(void* p) {
    return static_cast<JB_MemberAttribute*>(static_cast<Finalizable*>(p));
}

// A member's name and descriptor must name Utf8 entries; a refused index leaves the member as it was.
// Runs inside the caller's recovery scope.
void setUtf8Index(JB_ConstantPool* pool, JB_ClassInfo* clazz, uint16_t& field, uint16_t index) {
    JB_CHECK(pool != NULL);
    // The tag is tested before setModified(), so a refused index does not mark the class as
    // changed.
    if ((*pool)[index].getTag() != CONSTANT_Utf8) {
        kodex::failSilently();
        return;
    }
    JB_CHECK(clazz != NULL);
    clazz->setModified();
    field = index;
}

}  // namespace

// The null test covers a member destroyed after class_fini(), when no pool is left to take the
// attributes back.
JB_MemberInfo::~JB_MemberInfo() {
    if (attributes.getCount() != 0 && memberAttrPool != nullptr) memberAttrPool->releaseList(attributes);
}

void JB_MemberInfo::initialize0() {
    accessFlags = 0;
    nameIndex = 0;
    signatureIndex = 0;
    pool = nullptr;
    clazz = nullptr;
}

// Unlike the destructor, this needs the pool to exist whenever the list is not empty, so it has to
// run before class_fini().
void JB_MemberInfo::finalize0() {
    // The subclass has taken out the attribute it interprets; the rest are plain and are not finalized.
    if (attributes.getCount() != 0) memberAttrPool->releaseList(attributes);
    attributes.finalize();
}

void JB_MemberInfo::initialize() {
    attributes.initialize();
    initialize0();
}

void JB_MemberInfo::finalize() {
    finalize0();
}

// Both pointers are borrowed: the member never deletes them, so they must stay valid for as long
// as it is used.
void JB_MemberInfo::reinitialize(JB_ConstantPool* p, JB_ClassInfo* cls) {
    JB_CHECK(p != NULL && cls != NULL);
    pool = p;
    clazz = cls;
}

JB_ConstantPool* JB_MemberInfo::getConstantPool() const {
    JB_CHECK(pool != NULL);
    return pool;
}

JB_ClassInfo* JB_MemberInfo::getClass() const {
    JB_CHECK(clazz != NULL);
    return clazz;
}

// Yields nullptr when the index does not lead to a Utf8 entry, so callers must test the result
// before using it as text.
const char* JB_MemberInfo::getName() const {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(pool != NULL);
    const JB_ConstantPoolEntry& e = (*pool)[nameIndex];
    if (e.getTag() != CONSTANT_Utf8) {
        kodex::failSilently();
        return nullptr;
    }
    return e.getUtf8();
}

JB_Signature JB_MemberInfo::getSignature() const {
    KODEX_RECOVERY_POINT(JB_Signature(""));
    JB_CHECK(pool != NULL);
    const JB_ConstantPoolEntry& e = (*pool)[signatureIndex];
    if (e.getTag() != CONSTANT_Utf8) {
        kodex::failSilently();
        return JB_Signature("");
    }
    return JB_Signature(e.getUtf8());
}

void JB_MemberInfo::setNameIndex(uint16_t index) {
    KODEX_RECOVERY_POINT_VOID();
    setUtf8Index(pool, clazz, nameIndex, index);
}

void JB_MemberInfo::setSignatureIndex(uint16_t index) {
    KODEX_RECOVERY_POINT_VOID();
    setUtf8Index(pool, clazz, signatureIndex, index);
}

void JB_MemberInfo::setName(const char* n) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(clazz != NULL);
    clazz->setModified();
    JB_CHECK(pool != NULL);
    nameIndex = pool->getConstantUtf8(n);
    // Reads the name back through the new index to confirm that the pool gave the entry for this
    // text.
    JB_CHECK(strcmp(n, getName()) == 0);
}

void JB_MemberInfo::setSignature(JB_Signature sig) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(clazz != NULL);
    clazz->setModified();
    const char* text = sig.getText();
    // getConstantUtf8() receives only the text pointer, so the signature must end where the text
    // does. A signature of length 1 over the text "II)V" would otherwise be stored with the
    // characters that follow it.
    if (strlen(text) != sig.getLength()) {
        kodex::failSilently();
        return;
    }
    JB_CHECK(pool != NULL);
    signatureIndex = pool->getConstantUtf8(text);
    JB_CHECK(strcmp(getSignature().getText(), text) == 0);
}

JB_MemberAttribute* JB_MemberInfo::addAttribute0() {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(pool != NULL);
    void* obj = memberAttrPool->getObject();
    if (obj == nullptr) return nullptr;
    JB_MemberAttribute* attr = attributeOf(obj);
    attributes.append(attr);
    attr->reinitialize(pool, this);
    return attr;
}

JB_MemberAttribute* JB_MemberInfo::addAttribute(const char* name, unsigned long length, const char* bytes) {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(clazz != NULL);
    // The attribute's body is the buffer from bufferString(), not the caller's bytes. It is
    // obtained first, so a failure returns before the list has gained an attribute.
    char* copy = clazz->bufferString(length, bytes);
    if (copy == nullptr) return nullptr;
    JB_MemberAttribute* attr = addAttribute0();
    attr->setName(name);
    attr->setBody(static_cast<uint32_t>(length), copy);
    clazz->setModified();
    return attr;
}

JB_MemberAttribute* JB_MemberInfo::addAttribute(uint16_t index, unsigned long length, const char* bytes) {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(clazz != NULL);
    char* copy = clazz->bufferString(length, bytes);
    if (copy == nullptr) return nullptr;
    JB_MemberAttribute* attr = addAttribute0();
    attr->setNameIndex(index);
    attr->setBody(static_cast<uint32_t>(length), copy);
    clazz->setModified();
    return attr;
}

// The first match in list order wins, and attributes whose name cannot be resolved are passed
// over.
JB_Attribute* JB_MemberInfo::findAttribute(const char* name) const {
    KODEX_RECOVERY_POINT(nullptr);
    for (JB_LinkList::Node* n = attributes.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        JB_MemberAttribute* attr = attributeOf(n->data);
        const char* attrName = attr->getName();
        if (attrName != nullptr && strcmp(attrName, name) == 0) return attr;
    }
    return nullptr;
}

JB_Enumeration* JB_MemberInfo::getAttributes() {
    return attributes.getEnumeration();
}

// Has to agree with writeMember(): the header fields, the two-byte attribute count, then each
// attribute. An attribute written through writeSpecial must therefore produce as many bytes as its
// own getWriteLength() reports.
unsigned long JB_MemberInfo::getWriteLength() const {
    unsigned long total = HEADER_LENGTH + 2;
    for (JB_LinkList::Node* n = attributes.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        total += attributeOf(n->data)->getWriteLength();
    }
    return total;
}

// Needs reinitialize() first, since both setters check pool and clazz. A refused index has still
// consumed its two bytes, so the next field is read from the right place. The result is the
// attribute count; reading the attributes themselves is left to the caller.
uint32_t JB_MemberInfo::readHeader(ByteCodeIStream& in) {
    accessFlags = in.getu2bytes();
    setNameIndex(in.getu2bytes());
    setSignatureIndex(in.getu2bytes());
    return in.getu2bytes();
}

void JB_MemberInfo::writeMember(ByteCodeOStream& out, JB_MemberAttribute* special,
                                void (*writeSpecial)(ByteCodeOStream&, JB_MemberAttribute&)) {
    // The count is written as two bytes, so a longer list is refused here, before anything has
    // been put into the stream.
    if (attributes.getCount() > 0xFFFF) {
        kodex::failSilently();
        return;
    }
    out.putu2bytes(accessFlags);
    out.putu2bytes(nameIndex);
    out.putu2bytes(signatureIndex);
    out.putu2bytes(static_cast<uint16_t>(attributes.getCount()));
    for (JB_LinkList::Node* n = attributes.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        JB_MemberAttribute* attr = attributeOf(n->data);
        // The special attribute is matched by address and written at its own place in the list,
        // which keeps the attribute order. With a null writeSpecial it is written like the others.
        if (attr == special && writeSpecial != nullptr) {
            writeSpecial(out, *attr);
        } else {
            out << *attr;
        }
    }
}

std::ostream& operator<<(std::ostream& out, const JB_MemberInfo& member) {
    const char* name = member.getName();
    JB_Signature sig = member.getSignature();
    out << member.getAccessFlags() << (name != nullptr ? name : "?") << " [";
    const char* text = sig.getText();
    // Text that runs past the signature's length is not printed, which leaves the brackets empty.
    if (strlen(text) == sig.getLength()) {
        out << text;
    } else {
        kodex::failSilently();
    }
    return out << "]";
}
