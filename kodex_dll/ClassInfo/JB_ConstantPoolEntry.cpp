/*
 * Models the entries of a Java class file's constant pool, where an entry is written as a tag byte
 * followed by its fields. Entries refer to one another by pool index, not by pointer, so a name is
 * found by following indexes through getEntry0 and testing the tag at every hop. The base class
 * holds the tag, index and pool, and supplies the fallbacks for kinds that lack a name, a class or
 * a signature. An entry needs its pool from setPool before it can look up others or take text.
 * Changing the text of a Utf8 entry also updates the pool's write length and marks the class as
 * modified.
 */
#include "JB_ConstantPoolEntry.h"

#include <string.h>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantDynamic.h"
#include "JB_ConstantMethodHandle.h"
#include "JB_ConstantModule.h"
#include "JB_ConstantPool.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

// Bytes an entry takes in the file, indexed by tag, with 0 where no entry kind uses the tag. A
// Long has 9: one tag byte and two four-byte halves. A Utf8 has 3, the tag and the two-byte
// length, because its text varies and is not counted here.
const uint16_t JB_ConstantPoolEntry::EntryLength[TAG_COUNT] = {0, 3, 0, 5, 5, 9, 9, 3, 3, 5, 5,
                                                               5, 5, 0, 0, 4, 3, 5, 5, 3, 3};
// Class file major version that introduced the tag, in the same order as EntryLength, so a new tag
// needs a value in both tables.
const uint16_t JB_ConstantPoolEntry::FirstVersion[TAG_COUNT] = {0,  45, 0, 45, 45, 45, 45, 45, 45, 45, 45,
                                                                45, 45, 0, 0,  51, 51, 55, 51, 53, 53};
JB_ConstantPoolEntry JB_ConstantPoolEntry::INVALID_ENTRY KODEX_EARLY_STATIC(CONSTANT_Invalid);

// ---- base ----

JB_ConstantPoolEntry::JB_ConstantPoolEntry(JB_ConstantPoolType t) : tag(t) {
    initialize0();
}

JB_ConstantPoolEntry::~JB_ConstantPoolEntry() {}

void JB_ConstantPoolEntry::initialize0() {
    index = 0;
    pool = nullptr;
}

void JB_ConstantPoolEntry::initialize() {
    initialize0();
}

void JB_ConstantPoolEntry::finalize() {}

void JB_ConstantPoolEntry::setPool(JB_ConstantPool* p) {
    JB_CHECK(p != NULL);
    pool = p;
}

// Kinds that refer to other entries override this and test the tags of their targets instead.
bool JB_ConstantPoolEntry::isValid() const {
    return pool != nullptr && tag != CONSTANT_Invalid;
}

// Reached only for kinds that hold no text; Utf8 and String entries have their own answer.
const char* JB_ConstantPoolEntry::getUtf8() const {
    kodex::failSilently();
    return nullptr;
}

const char* JB_ConstantPoolEntry::getClassName() const {
    JB_CHECK(false);
    return nullptr;
}

const char* JB_ConstantPoolEntry::getName() const {
    JB_CHECK(false);
    return nullptr;
}

JB_Signature JB_ConstantPoolEntry::getSignature() const {
    JB_CHECK(false);
    return JB_Signature("");
}

// The bound check keeps an unknown tag from indexing past the table; such an entry counts as 0
// bytes.
unsigned long JB_ConstantPoolEntry::getWriteLength() const {
    return tag < TAG_COUNT ? EntryLength[tag] : 0;
}

void JB_ConstantPoolEntry::read(ByteCodeIStream&) {
    JB_CHECK(false);
}

void JB_ConstantPoolEntry::write(ByteCodeOStream&) const {
    JB_CHECK(false);
}

void JB_ConstantPoolEntry::changed() const {
    // Index 0 belongs to no real entry: one still being made is not in its pool yet.
    if (pool != nullptr && index != 0) pool->entryChanged();
}

// Every cross-reference in this file is resolved here, at the time of the call. Nothing is cached,
// so an entry sees the current content of the slot it names. The cast selects const access to the
// pool.
const JB_ConstantPoolEntry& JB_ConstantPoolEntry::getEntry0(uint16_t i) const {
    if (pool == nullptr) return INVALID_ENTRY;
    return (*static_cast<const JB_ConstantPool*>(pool))[i];
}

// Consumes the tag byte, so the stream must still stand on it when read is called, even if the
// caller has already looked at it to choose the class.
void JB_ConstantPoolEntry::readTag(ByteCodeIStream& in) const {
    if (in.getu1byte() != tag) kodex::failSilently();
}

namespace {

// The text of the Utf8 entry at i, or null when the entry is no Utf8.
const char* utf8At(const JB_ConstantPoolEntry& e) {
    // The tag is tested first because the base getUtf8 runs failSilently, whereas a wrong index
    // here should give just null.
    return e.getTag() == CONSTANT_Utf8 ? e.getUtf8() : nullptr;
}

}  // namespace

// ---- Utf8 ----

JB_ConstantUtf8::JB_ConstantUtf8() : JB_ConstantPoolEntry(CONSTANT_Utf8) {
    initialize0();
}

JB_ConstantUtf8::~JB_ConstantUtf8() {}

// Resets both levels, since the initialize0 of this class covers only the text and its length.
void JB_ConstantUtf8::initialize() {
    JB_ConstantPoolEntry::initialize0();
    initialize0();
}

// Copies the text into memory obtained from the class, so the caller keeps ownership of bytes. The
// fields change only after the copy succeeds, which leaves the old text in place when no buffer is
// available.
void JB_ConstantUtf8::assign(uint16_t len, const char* bytes) {
    JB_CHECK(getPool() != NULL);
    // One byte more than len, for the terminator that lets the text be used as a C string. The
    // stored length leaves it out: 65535 bytes of text need a buffer of 65536.
    char* copy = getPool()->getClass()->bufferString(static_cast<unsigned long>(len) + 1);
    if (copy == nullptr) return;
    if (len != 0) memcpy(copy, bytes, len);
    copy[len] = '\0';
    length = len;
    string = copy;
}

void JB_ConstantUtf8::setUtf8(uint16_t len, const char* bytes) {
    JB_CHECK(getPool() != NULL);
    // Must be taken before assign overwrites length. Going from 3 to 5 bytes gives 2, and going
    // back gives -2, hence the signed type.
    const long delta = static_cast<long>(len) - static_cast<long>(length);
    assign(len, bytes);
    changed();
    getPool()->adjustWriteLength(delta);
    getPool()->getClass()->setModified();
}

void JB_ConstantUtf8::read(ByteCodeIStream& in) {
    readTag(in);
    const uint16_t len = in.getu2bytes();
    const char* bytes = in.getsNbytes(len);
    if (bytes == nullptr) return;
    // Uses assign and not setUtf8: loading an entry must neither mark the class as modified nor
    // adjust the write length.
    assign(len, bytes);
}

void JB_ConstantUtf8::write(ByteCodeOStream& out) const {
    out.putu1byte(CONSTANT_Utf8);
    // The length goes out without the terminator, matching what read expects.
    out.putu2bytes(length);
    out.putuNbytes(length, string);
}

// ---- numbers ----

void JB_ConstantNumber::read(ByteCodeIStream& in) {
    readTag(in);
    // Kept as the raw 32 bits for Integer and Float alike, so a float passes through reading and
    // writing without any conversion.
    value = in.getu4bytes();
}

void JB_ConstantNumber::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_Integer || getTag() == CONSTANT_Float);
    out.putu1byte(getTag());
    out.putu4bytes(value);
}

void JB_ConstantDNumber::read(ByteCodeIStream& in) {
    readTag(in);
    // The high half comes first in the file; write must keep the same order or the 64-bit value
    // would have its halves swapped.
    high = in.getu4bytes();
    low = in.getu4bytes();
}

void JB_ConstantDNumber::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_Long || getTag() == CONSTANT_Double);
    out.putu1byte(getTag());
    out.putu4bytes(high);
    out.putu4bytes(low);
}

// ---- Class ----

bool JB_ConstantClass::isValid() const {
    // Needs no separate pool test: without a pool getEntry0 yields the invalid entry, whose tag is
    // not Utf8.
    return getEntry0(nameIndex).getTag() == CONSTANT_Utf8;
}

const char* JB_ConstantClass::getClassName() const {
    return utf8At(getEntry0(nameIndex));
}

void JB_ConstantClass::read(ByteCodeIStream& in) {
    readTag(in);
    nameIndex = in.getu2bytes();
}

void JB_ConstantClass::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_Class);
    out.putu1byte(CONSTANT_Class);
    out.putu2bytes(nameIndex);
}

// ---- String ----

bool JB_ConstantString::isValid() const {
    return getEntry0(stringIndex).getTag() == CONSTANT_Utf8;
}

// A String entry has no text of its own and answers with that of the Utf8 entry it points to, or
// null if the index leads elsewhere.
const char* JB_ConstantString::getUtf8() const {
    return utf8At(getEntry0(stringIndex));
}

void JB_ConstantString::read(ByteCodeIStream& in) {
    readTag(in);
    stringIndex = in.getu2bytes();
}

void JB_ConstantString::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_String);
    out.putu1byte(CONSTANT_String);
    out.putu2bytes(stringIndex);
}

// ---- references ----

bool JB_ConstantRef::isValid() const {
    // Checks one level only: the targets must have the right tags, but whether their own indexes
    // are valid is not asked.
    return getEntry0(classIndex).getTag() == CONSTANT_Class &&
           getEntry0(nameAndTypeIndex).getTag() == CONSTANT_NameAndType;
}

// Takes two hops. If classIndex is 7 and the Class entry at 7 has nameIndex 8, the result is the
// text of entry 8. The tag test keeps the call off kinds whose getClassName fails a check.
const char* JB_ConstantRef::getClassName() const {
    const JB_ConstantPoolEntry& c = getEntry0(classIndex);
    return c.getTag() == CONSTANT_Class ? c.getClassName() : nullptr;
}

const char* JB_ConstantRef::getName() const {
    const JB_ConstantPoolEntry& nat = getEntry0(nameAndTypeIndex);
    return nat.getTag() == CONSTANT_NameAndType ? nat.getName() : nullptr;
}

JB_Signature JB_ConstantRef::getSignature() const {
    const JB_ConstantPoolEntry& nat = getEntry0(nameAndTypeIndex);
    // A signature is returned by value and cannot be null, so a wrong entry is reported here,
    // unlike in getName, which just returns null.
    if (nat.getTag() != CONSTANT_NameAndType) {
        kodex::failSilently();
        return JB_Signature("");
    }
    return nat.getSignature();
}

void JB_ConstantRef::read(ByteCodeIStream& in) {
    readTag(in);
    classIndex = in.getu2bytes();
    nameAndTypeIndex = in.getu2bytes();
}

void JB_ConstantRef::write(ByteCodeOStream& out) const {
    // The three reference kinds have consecutive tags, 9 to 11, so a range test covers them, and
    // the tag itself tells them apart in the output.
    JB_CHECK(getTag() >= CONSTANT_Fieldref && getTag() <= CONSTANT_InterfaceMethodref);
    out.putu1byte(getTag());
    out.putu2bytes(classIndex);
    out.putu2bytes(nameAndTypeIndex);
}

// ---- NameAndType ----

bool JB_ConstantNameAndType::isValid() const {
    return getEntry0(nameIndex).getTag() == CONSTANT_Utf8 &&
           getEntry0(descriptorIndex).getTag() == CONSTANT_Utf8;
}

const char* JB_ConstantNameAndType::getName() const {
    return utf8At(getEntry0(nameIndex));
}

JB_Signature JB_ConstantNameAndType::getSignature() const {
    const char* text = utf8At(getEntry0(descriptorIndex));
    // Tested before the signature is built, so that JB_Signature is not constructed from a null
    // pointer.
    if (text == nullptr) {
        kodex::failSilently();
        return JB_Signature("");
    }
    return JB_Signature(text);
}

void JB_ConstantNameAndType::read(ByteCodeIStream& in) {
    readTag(in);
    nameIndex = in.getu2bytes();
    descriptorIndex = in.getu2bytes();
}

void JB_ConstantNameAndType::write(ByteCodeOStream& out) const {
    JB_CHECK(getTag() == CONSTANT_NameAndType);
    out.putu1byte(CONSTANT_NameAndType);
    out.putu2bytes(nameIndex);
    out.putu2bytes(descriptorIndex);
}

// ---- allocation of every kind ----

#define KODEX_DEFINE_CONSTANT_ENTRY(Class)                                        \
    KODEX_DEFINE_HEAP(Class)                                                      \
    void* Class::allocate() {                                                     \
        return static_cast<Finalizable*>(new Class());                            \
    }                                                                             \
    void Class::deallocate(void* p) {                                             \
        delete static_cast<Class*>(static_cast<Finalizable*>(p));                 \
    }                                                                             \
    void Class::class_init() {                                                    \
        fsHeap = new FixedSizeHeap(sizeof(Class), HEAP_CAPACITY, HEAP_INCREMENT); \
    }                                                                             \
    void Class::class_fini() {                                                    \
        delete fsHeap;                                                            \
        fsHeap = nullptr;                                                         \
    }                                                                             \
    KODEX_CLASS_LIFECYCLE(Class, Class)

// The allocation functions pass objects around as void* made from a Finalizable*. The way back
// must go through Finalizable* too, as that base need not lie at the start of the object. A new
// entry kind needs a line in this list.
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantUtf8);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantInteger);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantFloat);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantLong);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantDouble);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantClass);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantString);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantFieldref);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantMethodref);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantInterfaceMethodref);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantNameAndType);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantMethodHandle);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantMethodType);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantDynamic);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantInvokeDynamic);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantModule);
KODEX_DEFINE_CONSTANT_ENTRY(JB_ConstantPackage);
