/*
 * Handles the attribute that gives a field its constant: a two-byte body holding a constant pool
 * index. A fresh attribute gets its name and a zeroed body in reinitialize, while a parsed one is
 * left for the stream to fill. The index is then read and changed directly in the body bytes, so
 * there is no second copy to keep in step.
 */
#include "JB_ConstantValue.h"

#include "ByteCodeIStream.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantPool.h"
#include "JB_FieldInfo.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

const char* const JB_ConstantValue::ATTRIBUTE_NAME = "ConstantValue";

KODEX_DEFINE_HEAP(JB_ConstantValue)

void* JB_ConstantValue::allocate() {
    return static_cast<Finalizable*>(new JB_ConstantValue());
}

void JB_ConstantValue::deallocate(void* p) {
    // Attributes have no virtual destructor: they die in their pools, back onto the heap's free list.
    static_cast<JB_ConstantValue*>(static_cast<Finalizable*>(p))->JB_ConstantValue::~JB_ConstantValue();
    fsHeap->deallocate(p);
}

void JB_ConstantValue::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_ConstantValue), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_ConstantValue::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_ConstantValue, JB_ConstantValue);

void JB_ConstantValue::reinitialize(JB_ConstantPool* p, JB_FieldInfo* f, bool parsed) {
    KODEX_RECOVERY_POINT_VOID();
    JB_MemberAttribute::reinitialize(p, f);
    // A parsed attribute brings its own name index and body from the stream, so neither is
    // prepared here.
    if (parsed) return;
    // Naming a fresh constant value does not mark the class: adding the value does.
    setNameIndex0(p->getConstantUtf8(ATTRIBUTE_NAME));
    JB_ClassInfo* clazz = getOwningClass();
    JB_CHECK(clazz != NULL);
    char* body = clazz->bufferString(ATTRIBUTE_LENGTH);
    if (body == nullptr) return;
    // Index 0 names no real pool entry, so the value counts as unset until setConstantValueIndex
    // is called.
    body[0] = body[1] = 0;
    setBody(ATTRIBUTE_LENGTH, body);
}

uint16_t JB_ConstantValue::getConstantValueIndex() const {
    KODEX_RECOVERY_POINT(0);
    if (getAttributeLength() != ATTRIBUTE_LENGTH) {
        kodex::failSilently();
        return 0;
    }
    // The unsigned view prevents sign extension where char is signed. Bytes 0x01 and 0x2C give 256
    // + 44 = 300.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(getAttribute());
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

void JB_ConstantValue::setConstantValueIndex(uint16_t index) {
    KODEX_RECOVERY_POINT_VOID();
    // A body of another length may not have the two bytes written below, so it is left untouched.
    if (getAttributeLength() != ATTRIBUTE_LENGTH) {
        kodex::failSilently();
        return;
    }
    JB_ClassInfo* clazz = getOwningClass();
    JB_CHECK(clazz != NULL);
    clazz->setModified();
    char* b = getAttribute();
    // High byte first, the order the getter and the class file format use.
    b[0] = static_cast<char>(index >> 8);
    b[1] = static_cast<char>(index & 0xFF);
}

bool nextIsConstantValue(const ByteCodeIStream& in, const JB_ConstantPool& pool) {
    return nextAttributeIs(in, pool, JB_ConstantValue::ATTRIBUTE_NAME);
}
