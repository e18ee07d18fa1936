/*
 * Represents a field of a class and the one constant value it may carry. The constant value comes
 * from a per-thread object pool and is also linked into the field's attribute list, so taking it
 * away means both unlinking it and giving it back. Reading looks at the name of each coming
 * attribute to decide between a constant value and a general one.
 */
#include "JB_FieldInfo.h"

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantValue.h"
#include "ObjectPool.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_FieldInfo)
kodex::PerThread<ObjectPool*> JB_FieldInfo::constantValuePool KODEX_THREAD_SLOT;

void* JB_FieldInfo::allocate() {
    return static_cast<Finalizable*>(new JB_FieldInfo());
}

void JB_FieldInfo::deallocate(void* p) {
    delete static_cast<JB_FieldInfo*>(static_cast<Finalizable*>(p));
}

void JB_FieldInfo::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_FieldInfo), HEAP_CAPACITY, HEAP_INCREMENT);
    constantValuePool = new ObjectPool(JB_ConstantValue::allocate, JB_ConstantValue::deallocate, true, false);
}

void JB_FieldInfo::class_fini() {
    delete constantValuePool;
    constantValuePool = nullptr;
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_FieldInfo, JB_FieldInfo);

JB_FieldInfo::~JB_FieldInfo() {
    // The pool may already be gone when a late field is destroyed, and finalize0 could not return
    // the object without it.
    if (constant_value != nullptr && constantValuePool != nullptr) finalize0();
}

void JB_FieldInfo::initialize() {
    JB_MemberInfo::initialize();
    initialize0();
}

void JB_FieldInfo::finalize() {
    // Must precede the base class's finalize, since finalize0 expects the constant value to be
    // still on the attribute list.
    finalize0();
    JB_MemberInfo::finalize();
}

void JB_FieldInfo::finalize0() {
    if (constant_value == nullptr) return;
    // Unlinked before it is released, so the list never holds an object that the pool may hand out
    // again.
    const int retval = attributes.remove(constant_value);
    JB_CHECK(retval != false);
    constantValuePool->releaseObject(static_cast<Finalizable*>(constant_value));
    constant_value = nullptr;
}

// A field has at most one constant value, so a second one while parsing runs into the check below.
// With parsed set, name and body are left for the stream to supply.
JB_ConstantValue* JB_FieldInfo::addConstantValue0(bool parsed) {
    JB_CHECK(constant_value == NULL);
    void* obj = constantValuePool->getObject();
    if (obj == nullptr) return nullptr;
    constant_value = static_cast<JB_ConstantValue*>(static_cast<Finalizable*>(obj));
    attributes.prepend(constant_value);
    constant_value->reinitialize(getConstantPool(), this, parsed);
    return constant_value;
}

JB_ConstantValue* JB_FieldInfo::addConstantValue(uint16_t index) {
    KODEX_RECOVERY_POINT(nullptr);
    // An existing constant value is reused, so calling this again just replaces its index.
    if (constant_value == nullptr) addConstantValue0(false);
    constant_value->setConstantValueIndex(index);
    getClass()->setModified();
    return constant_value;
}

unsigned long JB_FieldInfo::sizeOf() const {
    KODEX_RECOVERY_POINT(0);
    return getSignature().sizeOf();
}

ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_FieldInfo& field) {
    // Marks the field as coming from a class file.
    field.userCreated = false;
    const uint32_t count = field.readHeader(in);
    for (uint32_t i = 0; i < count; ++i) {
        JB_ConstantPool* pool = field.getConstantPool();
        JB_Attribute* attr = nextIsConstantValue(in, *pool)
                                 ? static_cast<JB_Attribute*>(field.addConstantValue0(true))
                                 : field.addAttribute0();
        // Without an attribute object the rest of the stream cannot be interpreted, so reading
        // stops here.
        if (attr == nullptr) return in;
        in >> *attr;
    }
    return in;
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_FieldInfo& field) {
    field.writeMember(out, nullptr, nullptr);
    return out;
}
