// Offset-bearing code attributes: which class reads each Code attribute, remapping, writing.
#include "JB_OffsetCodeAttribute.h"

#include <cstdlib>
#include <cstring>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_ConstantPool.h"
#include "JB_LocalVariableTable.h"
#include "JB_StackMapTable.h"
#include "recovery_point.h"

namespace {
const char kVisibleTypeAnnotations[] = "RuntimeVisibleTypeAnnotations";
const char kInvisibleTypeAnnotations[] = "RuntimeInvisibleTypeAnnotations";
}  // namespace

void* JB_OffsetCodeAttribute::operator new(size_t size) noexcept {
    return std::malloc(size);
}

void JB_OffsetCodeAttribute::operator delete(void* p) {
    std::free(p);
}

JB_CodeAttribute* JB_OffsetCodeAttribute::allocateFor(const ByteCodeIStream& in,
                                                      const JB_ConstantPool& pool) {
    const uint16_t index = in.u2bytes(in.getPosition() + JB_Attribute::NAME_INDEX_FIELD_OFFSET);
    const char* name = pool[index].getUtf8();
    JB_CodeAttribute* a = nullptr;
    if (name != nullptr && std::strcmp(name, JB_StackMapTable::ATTRIBUTE_NAME) == 0)
        a = new JB_StackMapTable();
    else if (name != nullptr && (std::strcmp(name, JB_LocalVariableTable::ATTRIBUTE_NAME) == 0 ||
                                 std::strcmp(name, JB_LocalVariableTable::TYPE_ATTRIBUTE_NAME) == 0))
        a = new JB_LocalVariableTable();
    else
        return static_cast<JB_CodeAttribute*>(JB_CodeAttribute::allocate());
    JB_CHECK(a != nullptr);
    return a;
}

void JB_OffsetCodeAttribute::release(JB_CodeAttribute* a) {
    JB_OffsetCodeAttribute* o = dynamic_cast<JB_OffsetCodeAttribute*>(a);
    if (o != nullptr)
        delete o;
    else
        JB_CodeAttribute::deallocate(a);
}

bool JB_OffsetCodeAttribute::droppedFromRebuiltCode(const JB_CodeAttribute& a) {
    const JB_ConstantPool* pool = a.getConstantPool();
    if (pool == nullptr) return false;
    const char* name = (*pool)[a.getNameIndex()].getUtf8();
    return name != nullptr && (std::strcmp(name, kVisibleTypeAnnotations) == 0 ||
                               std::strcmp(name, kInvisibleTypeAnnotations) == 0);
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
    remapped = false;
    rewritten.clear();
    bool ok = encode(table, rewritten);
    JB_CHECK_RETURN(ok, );
    JB_CHECK_RETURN(rewritten.size() <= UINT32_MAX, );
    remapped = true;
}

void JB_OffsetCodeAttribute::unmap() {
    remapped = false;
    rewritten.clear();
}

unsigned long JB_OffsetCodeAttribute::getAttributeLength() const {
    return remapped ? static_cast<unsigned long>(rewritten.size()) : JB_Attribute::getAttributeLength();
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_OffsetCodeAttribute& a) {
    if (!a.remapped) return out << static_cast<const JB_Attribute&>(a);
    out.putu2bytes(a.getNameIndex());
    out.putu4bytes(static_cast<uint32_t>(a.rewritten.size()));
    out.putuNbytes(static_cast<long>(a.rewritten.size()), reinterpret_cast<const char*>(a.rewritten.data()));
    return out;
}
