/*
 * Models named attributes as a constant-pool name index, a length and a body, and moves them
 * between class-file streams. The name is kept as an index and resolved through the pool on
 * request, so an attribute needs its pool before its name can be read or changed. Class and member
 * attributes are created by allocate, bound to pool and owner by reinitialize, and returned to a
 * fixed-size heap by deallocate.
 */
#include "JB_Attribute.h"

#include <string.h>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantPool.h"
#include "JB_MemberInfo.h"
#include "error_registry.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

const char* JB_Attribute::getName() const {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(pool != NULL);
    const JB_ConstantPoolEntry& e = (*pool)[nameIndex];
    if (e.getTag() != CONSTANT_Utf8) {
        kodex::failSilently();
        return nullptr;
    }
    return e.getUtf8();
}

void JB_Attribute::setName(const char* name) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(pool != NULL);
    nameIndex = pool->getConstantUtf8(name);
    pool->getClass()->setModified();
    // Reading the name back through the new index catches a pool entry that doesn't hold the
    // requested text.
    const char* back = getName();
    JB_CHECK(back != nullptr && strcmp(back, name) == 0);
}

void JB_Attribute::setNameIndex(uint16_t index) {
    KODEX_RECOVERY_POINT_VOID();
    JB_CHECK(pool != NULL);
    // The tag is tested first, so a refused index leaves the old name and the class's modified
    // state alone.
    if ((*pool)[index].getTag() != CONSTANT_Utf8) {
        SignalError(-1, const_cast<char*>("Can't set the attribute name index to a non ConstantUtf8 entry"));
        return;
    }
    nameIndex = index;
    pool->getClass()->setModified();
}

ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_Attribute& attr) {
    attr.created = false;
    attr.nameIndex = in.getu2bytes();
    // The length must come before the body, because it decides how many bytes the body takes from
    // the stream.
    attr.length = in.getu4bytes();
    attr.body = in.getsNbytes(attr.length);
    return in;
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_Attribute& attr) {
    out.putu2bytes(attr.nameIndex);
    out.putu4bytes(attr.length);
    out.putuNbytes(attr.length, attr.body);
    return out;
}

bool nextAttributeIs(const ByteCodeIStream& in, const JB_ConstantPool& pool, const char* name) {
    // Peeks at an absolute offset without moving the stream, so the caller can choose the object
    // type and then read the attribute from its start.
    const uint16_t index = in.u2bytes(in.getPosition() + JB_Attribute::NAME_INDEX_FIELD_OFFSET);
    const char* text = pool[index].getUtf8();
    return text != nullptr && strcmp(text, name) == 0;
}

// ---- class attributes ----

KODEX_DEFINE_HEAP(JB_ClassAttribute)

void* JB_ClassAttribute::allocate() {
    // The object leaves as a Finalizable* turned into void*; deallocate must go back through the
    // same base to recover the right address.
    return static_cast<Finalizable*>(new JB_ClassAttribute());
}

void JB_ClassAttribute::deallocate(void* p) {
    // Attributes have no virtual destructor: they die in their pools, back onto the heap's free list.
    static_cast<JB_ClassAttribute*>(static_cast<Finalizable*>(p))->JB_ClassAttribute::~JB_ClassAttribute();
    fsHeap->deallocate(p);
}

void JB_ClassAttribute::class_init() {
    // Slots are exactly the size of this class, so a larger derived type needs a heap of its own.
    fsHeap = new FixedSizeHeap(sizeof(JB_ClassAttribute), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_ClassAttribute::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_ClassAttribute, JB_ClassAttribute);

void JB_ClassAttribute::reinitialize(JB_ConstantPool* p, JB_ClassInfo* cls) {
    JB_CHECK(cls != NULL);
    JB_CHECK(p != NULL);
    clazz = cls;
    setConstantPool(p);
}

// ---- member attributes ----

KODEX_DEFINE_HEAP(JB_MemberAttribute)

void* JB_MemberAttribute::allocate() {
    return static_cast<Finalizable*>(new JB_MemberAttribute());
}

void JB_MemberAttribute::deallocate(void* p) {
    // Attributes have no virtual destructor: they die in their pools, back onto the heap's free list.
    static_cast<JB_MemberAttribute*>(static_cast<Finalizable*>(p))->JB_MemberAttribute::~JB_MemberAttribute();
    fsHeap->deallocate(p);
}

void JB_MemberAttribute::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_MemberAttribute), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_MemberAttribute::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_MemberAttribute, JB_MemberAttribute);

void JB_MemberAttribute::reinitialize(JB_ConstantPool* p, JB_MemberInfo* m) {
    JB_CHECK(m != NULL);
    JB_CHECK(p != NULL);
    member = m;
    setConstantPool(p);
}

JB_MemberInfo* JB_MemberAttribute::getMember() const {
    JB_CHECK(member != NULL);
    return member;
}

// Unlike getMember, this accepts an attribute that has no member yet and answers null.
JB_ClassInfo* JB_MemberAttribute::getOwningClass() const {
    return member != nullptr ? member->getClass() : nullptr;
}
