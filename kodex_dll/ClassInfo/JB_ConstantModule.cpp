/*
 * Reads, checks and writes the module and package constants, which share one layout: a tag and the
 * index of a Utf8 name.
 */
#include "JB_ConstantModule.h"

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "recovery_point.h"

bool JB_ConstantNamedUnit::isValid() const {
    return getEntry0(nameIndex).getTag() == CONSTANT_Utf8;
}

const char* JB_ConstantNamedUnit::getName() const {
    const JB_ConstantPoolEntry& n = getEntry0(nameIndex);
    return n.getTag() == CONSTANT_Utf8 ? n.getUtf8() : nullptr;
}

void JB_ConstantNamedUnit::read(ByteCodeIStream& in) {
    readTag(in);
    nameIndex = in.getu2bytes();
}

void JB_ConstantNamedUnit::write(ByteCodeOStream& out) const {
    // One method serves both kinds, so the tag comes from the entry.
    JB_CHECK(getTag() == CONSTANT_Module || getTag() == CONSTANT_Package);
    out.putu1byte(getTag());
    out.putu2bytes(nameIndex);
}
