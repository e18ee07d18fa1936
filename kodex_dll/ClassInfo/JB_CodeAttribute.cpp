// Attributes of a Code attribute: attachment to their code and allocation.
#include "JB_CodeAttribute.h"

#include "JB_Code.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

KODEX_DEFINE_HEAP(JB_CodeAttribute)
KODEX_CLASS_LIFECYCLE(JB_CodeAttribute, JB_CodeAttribute);

void JB_CodeAttribute::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_CodeAttribute), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_CodeAttribute::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

void* JB_CodeAttribute::allocate() {
    return new JB_CodeAttribute();
}

void JB_CodeAttribute::deallocate(void* p) {
    // Only plain code attributes come here; the line table has its own deallocate.
    static_cast<JB_CodeAttribute*>(p)->~JB_CodeAttribute();
    operator delete(p);
}

void JB_CodeAttribute::reinitialize(JB_ConstantPool* p, JB_Code* c) {
    JB_CHECK(p != NULL);
    JB_CHECK(c != NULL);
    setConstantPool(p);
    code = c;
}

JB_ClassInfo* JB_CodeAttribute::getOwningClass() const {
    return code == nullptr ? nullptr : code->getOwningClass();
}
