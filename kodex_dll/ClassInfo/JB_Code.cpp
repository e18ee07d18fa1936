#include "JB_Code.h"

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantPool.h"
#include "JB_MethodInfo.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

const char* const JB_Code::ATTRIBUTE_NAME = "Code";

KODEX_DEFINE_HEAP(JB_Code)

void* JB_Code::allocate() { return static_cast<Finalizable*>(new JB_Code()); }

void JB_Code::deallocate(void* p) {
    // Attributes have no virtual destructor: they die in their pools, back onto the heap's free list.
    static_cast<JB_Code*>(static_cast<Finalizable*>(p))->~JB_Code();
    fsHeap->deallocate(p);
}

void JB_Code::class_init() { fsHeap = new FixedSizeHeap(sizeof(JB_Code), HEAP_CAPACITY, HEAP_INCREMENT); }

void JB_Code::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_Code, JB_Code);

namespace {

uint32_t bodyU2(const char* b, uint32_t off) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b) + off;
    return (p[0] << 8) | p[1];
}

uint32_t bodyU4(const char* b, uint32_t off) { return (bodyU2(b, off) << 16) | bodyU2(b, off + 2); }

}  // namespace

void JB_Code::initialize() {
    JB_MemberAttribute::initialize();
    initialize0();
}

void JB_Code::finalize() {
    finalize0();
    JB_MemberAttribute::finalize();
}

void JB_Code::reinitialize(JB_ConstantPool* p, JB_MethodInfo* m) {
    KODEX_RECOVERY_POINT_VOID();
    JB_MemberAttribute::reinitialize(p, m);
    setName(ATTRIBUTE_NAME);
}

void JB_Code::parse() const {
    if (parsed) return;
    KODEX_RECOVERY_POINT_VOID();
    const_cast<JB_Code*>(this)->parse0();
}

void JB_Code::parse0() {
    JB_CHECK(!parsed);
    parsed = true;
    const unsigned long length = getAttributeLength();
    if (length < CODE_HEADER_LENGTH || getAttribute() == nullptr) {
        kodex::failSilently();
        return;
    }
    const unsigned long codeLength = bodyU4(getAttribute(), CODE_LENGTH_OFFSET);
    if (codeLength > length - CODE_HEADER_LENGTH) {
        kodex::failSilently();
        return;
    }
    // What follows the code: the exception table and the code's attributes, exactly.
    ByteCodeIStream in(static_cast<long>(length - CODE_HEADER_LENGTH - codeLength),
                       const_cast<char*>(getAttribute()) + CODE_OFFSET + codeLength);
    const uint16_t entries = in.getu2bytes();
    in.getsNbytes(static_cast<long>(entries) * EXCEPTION_ENTRY_SIZE);
    const uint16_t attributes = in.getu2bytes();
    for (uint32_t i = 0; i < attributes; ++i) {
        in.getu2bytes();
        in.getsNbytes(in.getu4bytes());
    }
    if (in.getPosition() != in.getBufferLength()) kodex::failSilently();
}

unsigned long JB_Code::getCodeLength() const {
    KODEX_RECOVERY_POINT(0);
    if (getAttributeLength() < CODE_HEADER_LENGTH) {
        kodex::failSilently();
        return 0;
    }
    return bodyU4(getAttribute(), CODE_LENGTH_OFFSET);
}

unsigned short JB_Code::getMaxStack() const {
    KODEX_RECOVERY_POINT(0);
    if (getAttributeLength() < CODE_HEADER_LENGTH) {
        kodex::failSilently();
        return 0;
    }
    return static_cast<unsigned short>(bodyU2(getAttribute(), MAX_STACK_OFFSET));
}

unsigned short JB_Code::getMaxLocals() const {
    KODEX_RECOVERY_POINT(0);
    if (getAttributeLength() < CODE_HEADER_LENGTH) {
        kodex::failSilently();
        return 0;
    }
    return static_cast<unsigned short>(bodyU2(getAttribute(), MAX_LOCALS_OFFSET));
}

namespace {

void storeU2(char* b, uint32_t off, unsigned short v) {
    b[off] = static_cast<char>(v >> 8);
    b[off + 1] = static_cast<char>(v & 0xFF);
}

}  // namespace

void JB_Code::setMaxStack(unsigned short v) {
    KODEX_RECOVERY_POINT_VOID();
    if (getAttributeLength() < CODE_HEADER_LENGTH) {
        kodex::failSilently();
        return;
    }
    JB_ClassInfo* clazz = getOwningClass();
    JB_CHECK(clazz != NULL);
    clazz->setModified();
    storeU2(getAttribute(), MAX_STACK_OFFSET, v);
}

void JB_Code::setMaxLocals(unsigned short v) {
    KODEX_RECOVERY_POINT_VOID();
    if (getAttributeLength() < CODE_HEADER_LENGTH) {
        kodex::failSilently();
        return;
    }
    JB_ClassInfo* clazz = getOwningClass();
    JB_CHECK(clazz != NULL);
    clazz->setModified();
    storeU2(getAttribute(), MAX_LOCALS_OFFSET, v);
}

unsigned short JB_Code::getExceptionTableLength() const {
    KODEX_RECOVERY_POINT(0);
    parse();
    return static_cast<unsigned short>(bodyU2(getAttribute(), exceptionTableOffset()));
}

unsigned short JB_Code::getCodeAttributeCount() const {
    KODEX_RECOVERY_POINT(0);
    parse();
    const uint32_t at = exceptionTableOffset() + 2 + EXCEPTION_ENTRY_SIZE * getExceptionTableLength();
    return static_cast<unsigned short>(bodyU2(getAttribute(), at));
}

bool nextIsCode(const ByteCodeIStream& in, const JB_ConstantPool& pool) {
    return nextAttributeIs(in, pool, JB_Code::ATTRIBUTE_NAME);
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_Code& code) {
    return out << static_cast<const JB_Attribute&>(code);
}

std::ostream& operator<<(std::ostream& out, const JB_Code& code) {
    const JB_MemberInfo* method = code.getMember();
    out << "Method ";
    if (method != nullptr) out << *method;
    return out << '\n';
}
