/*
 * Gives access to the class attribute that names the source file, whose body is a big-endian
 * constant-pool index of a Utf8 entry. The accessors check the body length before touching the
 * index, and the setters also mark the owning class as modified. An attribute built here rather
 * than parsed starts with index 0 in a buffer obtained from the class, so it has no usable name
 * until a setter runs.
 */
#include "JB_SourceFile.h"

#include <string.h>

#include "ByteCodeIStream.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantPool.h"
#include "error_registry.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

const char* const JB_SourceFile::ATTRIBUTE_NAME = "SourceFile";

KODEX_DEFINE_HEAP(JB_SourceFile)

void* JB_SourceFile::allocate() {
    return static_cast<Finalizable*>(new JB_SourceFile());
}

void JB_SourceFile::deallocate(void* p) {
    // Attributes have no virtual destructor: they die in their pools, back onto the heap's free list.
    static_cast<JB_SourceFile*>(static_cast<Finalizable*>(p))->JB_SourceFile::~JB_SourceFile();
    fsHeap->deallocate(p);
}

void JB_SourceFile::class_init() {
    fsHeap = new FixedSizeHeap(sizeof(JB_SourceFile), HEAP_CAPACITY, HEAP_INCREMENT);
}

void JB_SourceFile::class_fini() {
    delete fsHeap;
    fsHeap = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_SourceFile, JB_SourceFile);

namespace {

uint16_t readIndex(const char* body) {
    // The casts matter where char is signed: a low byte of 0x80 would otherwise extend to a
    // negative value and overwrite the high byte. Bytes 0x01 and 0x2C give 300.
    return static_cast<uint16_t>((static_cast<unsigned char>(body[0]) << 8) |
                                 static_cast<unsigned char>(body[1]));
}

void storeIndex(char* body, uint16_t index) {
    body[0] = static_cast<char>(index >> 8);
    body[1] = static_cast<char>(index & 0xFF);
}

}  // namespace

void JB_SourceFile::reinitialize(JB_ConstantPool* p, JB_ClassInfo* cls, bool parsed) {
    KODEX_RECOVERY_POINT_VOID();
    JB_ClassAttribute::reinitialize(p, cls);
    // A parsed attribute takes its name and body from the stream, so the defaults below are
    // skipped.
    if (parsed) return;
    setName(ATTRIBUTE_NAME);
    JB_CHECK(getClass() != NULL);
    char* body = getClass()->bufferString(ATTRIBUTE_LENGTH);
    if (body == nullptr) return;
    storeIndex(body, 0);
    setBody(ATTRIBUTE_LENGTH, body);
}

uint16_t JB_SourceFile::getSourceFileIndex() const {
    KODEX_RECOVERY_POINT(0);
    // The length may come from the input, so it is checked before two bytes are read from the
    // body.
    if (getAttributeLength() != ATTRIBUTE_LENGTH) {
        kodex::failSilently();
        return 0;
    }
    return readIndex(getAttribute());
}

const char* JB_SourceFile::getSourceFileName() const {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(getConstantPool() != NULL);
    if (getAttributeLength() != ATTRIBUTE_LENGTH) {
        kodex::failSilently();
        return nullptr;
    }
    const JB_ConstantPoolEntry& e = (*getConstantPool())[readIndex(getAttribute())];
    if (e.getTag() != CONSTANT_Utf8) {
        kodex::failSilently();
        return nullptr;
    }
    return e.getUtf8();
}

void JB_SourceFile::setSourceFileIndex(uint16_t index) {
    KODEX_RECOVERY_POINT_VOID();
    if (getAttributeLength() != ATTRIBUTE_LENGTH) {
        kodex::failSilently();
        return;
    }
    JB_CHECK(getConstantPool() != NULL);
    // The tag is checked before anything is stored, so a rejected index leaves the body and the
    // class mark untouched.
    if ((*getConstantPool())[index].getTag() != CONSTANT_Utf8) {
        SignalError(-1, const_cast<char*>("Can't set the source file index to a non ConstantUtf8 entry"));
        return;
    }
    storeIndex(getAttribute(), index);
    JB_CHECK(getClass() != NULL);
    getClass()->setModified();
}

void JB_SourceFile::setSourceFileName(const char* name) {
    KODEX_RECOVERY_POINT_VOID();
    if (getAttributeLength() != ATTRIBUTE_LENGTH) {
        kodex::failSilently();
        return;
    }
    JB_CHECK(getConstantPool() != NULL);
    storeIndex(getAttribute(), getConstantPool()->getConstantUtf8(name));
    JB_CHECK(getClass() != NULL);
    getClass()->setModified();
    // Reads the name back through the stored index to confirm that it leads to the same text.
    // getSourceFileName answers null on failure, hence the null test before strcmp. The class is
    // already marked by then, even if this check fails.
    const char* back = getSourceFileName();
    JB_CHECK(back != nullptr && strcmp(back, name) == 0);
}

bool nextIsSourceFile(ByteCodeIStream& in, const JB_ConstantPool& pool) {
    return nextAttributeIs(in, pool, JB_SourceFile::ATTRIBUTE_NAME);
}
