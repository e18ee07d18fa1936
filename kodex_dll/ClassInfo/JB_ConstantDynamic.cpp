/*
 * Reads, checks and writes the two constants that join a bootstrap method index to a name and
 * type, looking up name and signature through the NameAndType entry on each call.
 */
#include "JB_ConstantDynamic.h"

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "recovery_point.h"

bool JB_ConstantBootstrapRef::isValid() const {
    const JB_ConstantPoolEntry& nat = getEntry0(nameAndTypeIndex);
    // The bootstrap index is not checked here, only the name and type.
    return nat.getTag() == CONSTANT_NameAndType && nat.isValid();
}

const char* JB_ConstantBootstrapRef::getName() const {
    const JB_ConstantPoolEntry& nat = getEntry0(nameAndTypeIndex);
    return nat.getTag() == CONSTANT_NameAndType ? nat.getName() : nullptr;
}

JB_Signature JB_ConstantBootstrapRef::getSignature() const {
    const JB_ConstantPoolEntry& nat = getEntry0(nameAndTypeIndex);
    if (nat.getTag() != CONSTANT_NameAndType) {
        // A signature is returned by value and cannot be null, so a wrong entry is reported as a
        // failure and gives an empty one.
        kodex::failSilently();
        return JB_Signature("");
    }
    return nat.getSignature();
}

void JB_ConstantBootstrapRef::read(ByteCodeIStream& in) {
    readTag(in);
    bootstrapIndex = in.getu2bytes();
    nameAndTypeIndex = in.getu2bytes();
}

void JB_ConstantBootstrapRef::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_Dynamic || getTag() == CONSTANT_InvokeDynamic);
    out.putu1byte(getTag());
    out.putu2bytes(bootstrapIndex);
    out.putu2bytes(nameAndTypeIndex);
}
