// Offset-bearing code attributes: which class reads each Code attribute, remapping, writing.
#include "JB_OffsetCodeAttribute.h"

#include <cstdlib>
#include <cstring>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_LocalVariableTable.h"
#include "JB_StackMapTable.h"
#include "ObjectPool.h"
#include "recovery_point.h"

namespace {
const char kVisibleTypeAnnotations[] = "RuntimeVisibleTypeAnnotations";
const char kInvisibleTypeAnnotations[] = "RuntimeInvisibleTypeAnnotations";
}  // namespace

void* JB_OffsetCodeAttribute::operator new(size_t size) noexcept {
    // Because this operator is noexcept, a null from malloc makes the new expression yield null
    // without running the constructor. The allocate functions below can therefore return null
    // instead of throwing.
    return std::malloc(size);
}

void JB_OffsetCodeAttribute::operator delete(void* p) {
    std::free(p);
}

JB_CodeAttribute* JB_OffsetCodeAttribute::allocateFor(const ByteCodeIStream& in,
                                                      const JB_ConstantPool& pool) {
    // Looks ahead by absolute position, so the stream doesn't move and the attribute can later be
    // read from its start. A null name matches no test below and ends up as PLAIN.
    const uint16_t index = in.u2bytes(in.getPosition() + JB_Attribute::NAME_INDEX_FIELD_OFFSET);
    const char* name = pool[index].getUtf8();
    auto is = [name](const char* n) { return name != nullptr && std::strcmp(name, n) == 0; };
    JB_CodeAttribute* a;
    JB_CodeAttribute::Kind kind = JB_CodeAttribute::PLAIN;
    // The kinds that re-encode come from pools of their own: they keep their buffers from use to use.
    if (is(JB_StackMapTable::ATTRIBUTE_NAME)) {
        a = static_cast<JB_CodeAttribute*>(static_cast<Finalizable*>(JB_Code::stackMapPool->getObject()));
        kind = JB_CodeAttribute::STACK_MAP;
    } else if (is(JB_LocalVariableTable::ATTRIBUTE_NAME) || is(JB_LocalVariableTable::TYPE_ATTRIBUTE_NAME)) {
        a = static_cast<JB_CodeAttribute*>(
            static_cast<Finalizable*>(JB_Code::localVariablesPool->getObject()));
        kind = JB_CodeAttribute::LOCAL_VARIABLES;
    } else {
        a = static_cast<JB_CodeAttribute*>(JB_CodeAttribute::allocate());
        // Type annotations use the plain class; the kind alone lets droppedFromRebuiltCode
        // recognise them.
        if (is(kVisibleTypeAnnotations) || is(kInvisibleTypeAnnotations))
            kind = JB_CodeAttribute::TYPE_ANNOTATIONS;
    }
    JB_CHECK_RETURN(a != nullptr, nullptr);
    // The kind records where the object came from. release picks the pool by it and of decides by
    // it whether a downcast is valid, so it must not be changed to a kind of another origin.
    a->setKind(kind);
    return a;
}

void JB_OffsetCodeAttribute::release(JB_CodeAttribute* a) {
    switch (a->getKind()) {
        case JB_CodeAttribute::STACK_MAP:
            JB_Code::stackMapPool->releaseObject(static_cast<Finalizable*>(a));
            return;
        case JB_CodeAttribute::LOCAL_VARIABLES:
            JB_Code::localVariablesPool->releaseObject(static_cast<Finalizable*>(a));
            return;
        // Takes PLAIN and TYPE_ANNOTATIONS, which both came from JB_CodeAttribute::allocate.
        default:
            JB_CodeAttribute::deallocate(a);
    }
}

void* JB_OffsetCodeAttribute::allocateStackMap() {
    return static_cast<Finalizable*>(new JB_StackMapTable());
}
void* JB_OffsetCodeAttribute::allocateLocalVariables() {
    return static_cast<Finalizable*>(new JB_LocalVariableTable());
}
void JB_OffsetCodeAttribute::deallocate(void* p) {
    delete static_cast<JB_OffsetCodeAttribute*>(static_cast<Finalizable*>(p));
}

JB_OffsetCodeAttribute* JB_OffsetCodeAttribute::of(JB_CodeAttribute* a) {
    const JB_CodeAttribute::Kind k = a->getKind();
    return k == JB_CodeAttribute::STACK_MAP || k == JB_CodeAttribute::LOCAL_VARIABLES
               ? static_cast<JB_OffsetCodeAttribute*>(a)
               : nullptr;
}

const JB_OffsetCodeAttribute* JB_OffsetCodeAttribute::of(const JB_CodeAttribute* a) {
    return of(const_cast<JB_CodeAttribute*>(a));
}

bool JB_OffsetCodeAttribute::droppedFromRebuiltCode(const JB_CodeAttribute& a) {
    // Type annotations can hold bytecode offsets, and allocateFor gives them no class that
    // re-encodes, so their old offsets would not fit rebuilt code.
    return a.getKind() == JB_CodeAttribute::TYPE_ANNOTATIONS;
}

void JB_OffsetCodeAttribute::initialize() {
    JB_CodeAttribute::initialize();
    rewritten.clear();
    remapped = false;
}

void JB_OffsetCodeAttribute::finalize() {
    rewritten.clear();
    remapped = false;
}

void JB_OffsetCodeAttribute::remap(const CodeChangeTable& table) {
    // The flag drops first and rises last, so when encode or the size check fails, the attribute
    // falls back to its original bytes. Partial output left in rewritten does no harm, as readers
    // look at the flag first.
    remapped = false;
    rewritten.clear();
    bool ok = encode(table, rewritten);
    JB_CHECK_RETURN(ok, );
    // The length is written as a four-byte field, so a larger buffer could not be described.
    JB_CHECK_RETURN(rewritten.size() <= UINT32_MAX, );
    remapped = true;
}

void JB_OffsetCodeAttribute::unmap() {
    remapped = false;
    rewritten.clear();
}

unsigned long JB_OffsetCodeAttribute::getAttributeLength() const {
    // Must choose by the same flag as operator<<, or the sizes computed by callers would disagree
    // with the bytes written.
    return remapped ? static_cast<unsigned long>(rewritten.size()) : JB_Attribute::getAttributeLength();
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_OffsetCodeAttribute& a) {
    if (!a.remapped) return out << static_cast<const JB_Attribute&>(a);
    out.putu2bytes(a.getNameIndex());
    // The length excludes the six header bytes: 10 rewritten bytes are announced as 10 and take 16
    // in the output.
    out.putu4bytes(static_cast<uint32_t>(a.rewritten.size()));
    out.putuNbytes(static_cast<long>(a.rewritten.size()), reinterpret_cast<const char*>(a.rewritten.data()));
    return out;
}
