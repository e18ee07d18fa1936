/*
 * Implements the pool constants for method handles and method types. Both store only indexes and
 * resolve them through the pool on each call, so reading accepts entries that come later in the
 * file. Whether the indexes lead to the right sort of entry is tested by isValid and by the
 * getters, not while reading.
 */
#include "JB_ConstantMethodHandle.h"

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "recovery_point.h"

namespace {

// The reference sort each kind may name: fields for 1-4, class methods for 5 and 8, class or interface
// methods for 6 and 7 (interfaces may have static and private methods), interface methods for 9.
bool matchesKind(uint8_t kind, JB_ConstantPoolType target) {
    if (kind >= 1 && kind <= 4) return target == CONSTANT_Fieldref;
    if (kind == 5 || kind == 8) return target == CONSTANT_Methodref;
    if (kind == 6 || kind == 7) return target == CONSTANT_Methodref || target == CONSTANT_InterfaceMethodref;
    if (kind == 9) return target == CONSTANT_InterfaceMethodref;
    // Kind 0 and kinds above 9 match no reference, which makes the handle invalid.
    return false;
}

bool isReference(JB_ConstantPoolType t) {
    // Relies on the field, method and interface method tags being consecutive numbers, 9 to 11 in
    // the class file format.
    return t >= CONSTANT_Fieldref && t <= CONSTANT_InterfaceMethodref;
}

}  // namespace

// ---- MethodHandle ----

const JB_ConstantPoolEntry* JB_ConstantMethodHandle::reference() const {
    const JB_ConstantPoolEntry& r = getEntry0(referenceIndex);
    // The getters share this test, so an index that leads to another kind of entry gives them null
    // instead of a wrong cast.
    return isReference(r.getTag()) ? &r : nullptr;
}

bool JB_ConstantMethodHandle::isValid() const {
    const JB_ConstantPoolEntry* r = reference();
    // The null test has to come first. A reference of the right sort still fails if its own class
    // or name and type is broken.
    return r != nullptr && matchesKind(referenceKind, r->getTag()) && r->isValid();
}

const char* JB_ConstantMethodHandle::getClassName() const {
    const JB_ConstantPoolEntry* r = reference();
    return r != nullptr ? r->getClassName() : nullptr;
}

const char* JB_ConstantMethodHandle::getName() const {
    const JB_ConstantPoolEntry* r = reference();
    return r != nullptr ? r->getName() : nullptr;
}

JB_Signature JB_ConstantMethodHandle::getSignature() const {
    const JB_ConstantPoolEntry* r = reference();
    if (r == nullptr) {
        kodex::failSilently();
        return JB_Signature("");
    }
    return r->getSignature();
}

void JB_ConstantMethodHandle::read(ByteCodeIStream& in) {
    readTag(in);
    referenceKind = in.getu1byte();
    referenceIndex = in.getu2bytes();
}

void JB_ConstantMethodHandle::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_MethodHandle);
    out.putu1byte(CONSTANT_MethodHandle);
    out.putu1byte(referenceKind);
    out.putu2bytes(referenceIndex);
}

// ---- MethodType ----

bool JB_ConstantMethodType::isValid() const {
    // Only the tag is tested; whether the text really is a method descriptor is not.
    return getEntry0(descriptorIndex).getTag() == CONSTANT_Utf8;
}

JB_Signature JB_ConstantMethodType::getSignature() const {
    const JB_ConstantPoolEntry& d = getEntry0(descriptorIndex);
    if (d.getTag() != CONSTANT_Utf8) {
        kodex::failSilently();
        return JB_Signature("");
    }
    return JB_Signature(d.getUtf8());
}

void JB_ConstantMethodType::read(ByteCodeIStream& in) {
    readTag(in);
    descriptorIndex = in.getu2bytes();
}

void JB_ConstantMethodType::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_MethodType);
    out.putu1byte(CONSTANT_MethodType);
    out.putu2bytes(descriptorIndex);
}
