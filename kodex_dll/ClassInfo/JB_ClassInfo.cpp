/*
 * Holds an editable model of one Java class file on top of the bytes it came from. Reading is
 * lazy: accessors call parse, which fills the constant pool, interfaces, members and attributes in
 * stream order, while state records whether that was done and whether it failed. Writing follows
 * the same state, copying the original bytes, refusing, or serializing the model. Members and
 * attributes are borrowed from per-thread object pools and go back in release. The original buffer
 * must outlive the parse, because writing still copies the header and interface block from it.
 */
#include "JB_ClassInfo.h"

#include <string.h>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "JB_Code.h"
#include "JB_FieldInfo.h"
#include "JB_MethodInfo.h"
#include "JB_SourceFile.h"
#include "ObjectPool.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

// release uses the calling thread's pools, so a model should be released on the thread that took
// its objects.
kodex::PerThread<ObjectPool*> JB_ClassInfo::fieldInfoPool KODEX_THREAD_SLOT;
kodex::PerThread<ObjectPool*> JB_ClassInfo::methodInfoPool KODEX_THREAD_SLOT;
kodex::PerThread<ObjectPool*> JB_ClassInfo::attributeInfoPool KODEX_THREAD_SLOT;
kodex::PerThread<ObjectPool*> JB_ClassInfo::srcFilePool KODEX_THREAD_SLOT;

void JB_ClassInfo::class_init() {
    fieldInfoPool = new ObjectPool(JB_FieldInfo::allocate, JB_FieldInfo::deallocate, true, true);
    methodInfoPool = new ObjectPool(JB_MethodInfo::allocate, JB_MethodInfo::deallocate, true, true);
    attributeInfoPool =
        new ObjectPool(JB_ClassAttribute::allocate, JB_ClassAttribute::deallocate, true, false);
    srcFilePool = new ObjectPool(JB_SourceFile::allocate, JB_SourceFile::deallocate, true, false);
}

void JB_ClassInfo::class_fini() {
    for (kodex::PerThread<ObjectPool*>* p :
         {&fieldInfoPool, &methodInfoPool, &attributeInfoPool, &srcFilePool}) {
        delete *p;
        *p = nullptr;
    }
}

KODEX_CLASS_LIFECYCLE(JB_ClassInfo, JB_ClassInfo);

namespace {

// The pointers handled here became void* as Finalizable*, so they must go back through that base;
// a direct cast to T would give a wrong address where the base isn't at the start of T.
template <class T>
T* objectOf(void* p) {
    return static_cast<T*>(static_cast<Finalizable*>(p));
}

JB_FieldInfo* fieldAt(const JB_Vector& v, uint32_t i) {
    return objectOf<JB_FieldInfo>(v.getIndex(i));
}
JB_MethodInfo* methodAt(const JB_Vector& v, uint32_t i) {
    return objectOf<JB_MethodInfo>(v.getIndex(i));
}

// The inner loop runs once per node and exists only to declare the typed variable. A break in the
// body therefore leaves just that inner loop and goes on to the next node, while a return works as
// usual.
#define FOR_EACH_ATTRIBUTE(list, var)                                        \
    for (JB_LinkList::Node* node_ = (list).getFirstNode(); node_ != nullptr; \
         node_ = static_cast<JB_LinkList::Node*>(node_->next))               \
        for (JB_ClassAttribute* var = objectOf<JB_ClassAttribute>(node_->data); var != nullptr; var = nullptr)

// The unsigned casts prevent sign extension: bytes 0x01 0x80 give 384, whereas a signed 0x80 would
// fill the upper bits with ones. There is no bounds check, so callers must know that two bytes are
// there.
uint32_t readU2(const char* p) {
    return (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]);
}

const char* orUnknown(const char* s) {
    return s != nullptr ? s : "?";
}

// Fields and methods are created alike. The indexes are checked before a member is taken from its
// pool, so a refused index leaves the model as it was.
template <class Member>
Member* appendMember(JB_ConstantPool& pool, ObjectPool* memberPool, JB_Vector& members, JB_ClassInfo* owner,
                     uint16_t nameIndex, uint16_t descriptorIndex) {
    if (pool[nameIndex].getTag() != CONSTANT_Utf8 || pool[descriptorIndex].getTag() != CONSTANT_Utf8) {
        kodex::failSilently();
        return nullptr;
    }
    Member* m = objectOf<Member>(memberPool->getObject());
    // The member joins the list before it is filled in, so release can return it to its pool even
    // if a later step fails.
    members.append(m);
    m->reinitialize(&pool, owner);
    m->setNameIndex(nameIndex);
    m->setSignatureIndex(descriptorIndex);
    return m;
}

// A descriptor with an embedded NUL would be written shorter than it claims.
bool hasWholeText(const JB_Signature& sig) {
    return strlen(sig.getText()) == sig.getLength();
}

}  // namespace

// Nothing is read here beyond taking over the bytes; the first accessor does the parsing. The
// constant pool is tied to this model at once, because attributes reach their class through it.
JB_ClassInfo::JB_ClassInfo(long length, char* bytes, bool copy)
    : JB_ByteCodeBuffer(length, bytes, copy),
      minorVersion(0),
      majorVersion(0),
      accessFlags(0),
      thisClass(0),
      superClass(0),
      interfaceCount(0),
      interfaces(nullptr),
      sourceFile(nullptr),
      sourceFileCount(0),
      classInfoBlock(nullptr),
      state(0),
      memory(false) {
    constantPool.reinitialize(this);
}

JB_ClassInfo::~JB_ClassInfo() {
    release();
}

// Returns each object to the pool it came from and leaves the lists empty, so isValid can call it
// and the destructor can call it again later.
void JB_ClassInfo::release() {
    while (fields.getCount() != 0) fieldInfoPool->releaseObject(fields.removeTail());
    while (methods.getCount() != 0) methodInfoPool->releaseObject(methods.removeTail());
    // The SourceFile read sits at the front of the list and goes back to its own pool.
    for (; sourceFileCount != 0; --sourceFileCount) srcFilePool->releaseObject(attributes.removeHead());
    sourceFile = nullptr;
    // By now the SourceFile objects are off the list, so what remains came from attributeInfoPool
    // and can go back in one step.
    if (attributes.getCount() != 0) attributeInfoPool->releaseList(attributes);
    delete[] interfaces;
    interfaces = nullptr;
    interfaceCount = 0;
    interfaceNames.removeAll();
    constantPool.finalize();
    memory.finalize();
}

// Failures are caught here, so callers carry on with whatever was read. Because parse0 sets PARSED
// on entry, a failed read isn't tried again by the next accessor.
void JB_ClassInfo::parse() const {
    if (isParsed()) return;
    KODEX_RECOVERY_POINT_VOID();
    const_cast<JB_ClassInfo*>(this)->parse0();
}

// Answers by reading the bytes afresh, even if they were parsed before. Edits are lost and earlier
// member or attribute pointers go stale, because release hands those objects back to their pools.
int JB_ClassInfo::isValid() {
    if (isParsed()) {
        // A second parse over members already read would read them twice: start from the bytes again.
        release();
        constantPool.initialize();
        constantPool.reinitialize(this);
        state = 0;
    }
    state &= ~PARSED;
    // A scope of its own, so that the answer is 0 or 1 whatever the caller armed; the caller's recovery
    // point comes back afterwards. A failure leaves its condition in the error registry.
    return JB_runRecoverable([](void* model) { static_cast<JB_ClassInfo*>(model)->parse0(); }, this);
}

// The checks below have no return of their own, so this must run under a recovery point, as parse
// and isValid arrange.
void JB_ClassInfo::parse0() {
    JB_CHECK(!isParsed());
    // Both bits are set before the first read. PARSED keeps an accessor called during reading from
    // starting over, and BROKEN stays set unless the last line of this method is reached.
    state |= PARSED | BROKEN;
    ByteCodeIStream in(getBufferLength(), getBuffer());
    if (in.getu4bytes() != JAVA_MAGIC) kodex::failSilently();
    minorVersion = in.getu2bytes();
    majorVersion = in.getu2bytes();
    if (majorVersion < REQUIRE_VERSION) kodex::failSilently();

    constantPool.setMajorVersion(majorVersion);
    in >> constantPool;

    // Remembers where the access flags start in the original bytes; write0 copies the class
    // indexes and interfaces from here.
    classInfoBlock = getBuffer() + in.getPosition();
    accessFlags = in.getu2bytes();
    thisClass = in.getu2bytes();
    superClass = in.getu2bytes();
    const uint16_t count = in.getu2bytes();
    // Guard the array against a count the bytes cannot hold.
    if (in.getBufferLength() - in.getPosition() < 2L * count) kodex::failSilently();
    if (count != 0) {
        interfaces = new uint16_t[count];
        // The count is set only once the array exists, so loops over interfaceCount can't run on a
        // null pointer.
        interfaceCount = count;
        for (uint32_t i = 0; i < count; ++i) interfaces[i] = in.getu2bytes();
    }

    readMembers(in);
    readAttributes(in);
    // The file must end exactly where the model does; even one trailing byte makes the class
    // invalid.
    if (in.getPosition() != in.getBufferLength()) kodex::failSilently();
    state &= ~BROKEN;
}

void JB_ClassInfo::readMembers(ByteCodeIStream& in) {
    const uint16_t fieldCount = in.getu2bytes();
    for (uint32_t i = 0; i < fieldCount; ++i) {
        JB_FieldInfo* f = objectOf<JB_FieldInfo>(fieldInfoPool->getObject());
        // Pool and owner must be in place before the member is read from the stream.
        f->reinitialize(&constantPool, this);
        fields.append(f);
        in >> *f;
    }
    const uint16_t methodCount = in.getu2bytes();
    for (uint32_t i = 0; i < methodCount; ++i) {
        JB_MethodInfo* m = objectOf<JB_MethodInfo>(methodInfoPool->getObject());
        m->reinitialize(&constantPool, this);
        methods.append(m);
        in >> *m;
        if (m->hasCode()) validateMethod(m);
    }
}

// Checks the values that point elsewhere: handlers against the code and pool, parameters against
// the locals, and the Exceptions list against its own length and the pool. Pool indexes are
// checked for range only, not for the kind of entry they reach.
void JB_ClassInfo::validateMethod(JB_MethodInfo* method) {
    JB_Code* code = method->getCode();
    code->parse();

    const uint32_t poolSize = constantPool.getSize();
    const unsigned long codeLength = code->getCodeLength();
    // A handler may lie inside its own range (javac protects a monitor exit that way), so only its
    // place in the code is checked.
    const JB_LinkList& handlers = static_cast<const JB_Code*>(code)->getExceptionTable().getEntries();
    for (JB_LinkList::Node* n = handlers.getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_ExceptionTable::Entry* e = static_cast<const JB_ExceptionTable::Entry*>(n->data);
        // An empty range is refused, while a catchType of 0, which in class files means catching
        // everything, passes.
        if (e->catchType >= poolSize || e->startPC >= e->endPC || e->handlerPC >= codeLength)
            kodex::failSilently();
    }

    const JB_Signature sig = method->getSignature();
    // An instance method needs one slot more, for its receiver. If the descriptor counts 3 slots,
    // a static method needs 3 locals and an instance method 4. The limit of 255 is the JVM's own.
    const unsigned long slots = sig.getNumStackUncached() + (method->getAccessFlags().isStatic() ? 0 : 1);
    if (slots > 255 || slots > code->getMaxLocals()) kodex::failSilently();

    for (JB_LinkList::Node* n = method->getAttributeList().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_MemberAttribute* attr = objectOf<JB_MemberAttribute>(n->data);
        // The Code attribute sits in the same list and was already parsed above.
        if (attr == code) continue;
        const char* name = attr->getName();
        if (name == nullptr || strcmp(name, "Exceptions") != 0) continue;
        const unsigned long length = attr->getAttributeLength();
        const char* body = attr->getAttribute();
        // Two steps are needed: the first makes sure the two-byte count can be read, the second
        // that the body holds that many indexes. A count of 3 needs 2 + 6 = 8 bytes, with the last
        // index at offset 6.
        if (length < 2) kodex::failSilently();
        const uint32_t classes = readU2(body);
        if (length < 2ul + 2ul * classes) kodex::failSilently();
        for (uint32_t i = 0; i < classes; ++i) {
            if (readU2(body + 2 + 2 * i) >= poolSize) kodex::failSilently();
        }
    }
}

void JB_ClassInfo::readAttributes(ByteCodeIStream& in) {
    const uint16_t count = in.getu2bytes();
    for (uint32_t i = 0; i < count; ++i) {
        // Only the first SourceFile is the class's; a further one stays a plain attribute in its place,
        // so that writing the model twice gives the same bytes.
        if (sourceFile == nullptr && nextIsSourceFile(in, constantPool)) {
            JB_SourceFile* sf = objectOf<JB_SourceFile>(srcFilePool->getObject());
            // Going to the front lets release take exactly sourceFileCount objects off the head.
            // It also changes the order: attributes X, SourceFile, Y are written back as
            // SourceFile, X, Y.
            attributes.prepend(sf);
            // The count goes up before the attribute is read, so a failure while reading still
            // leaves release with the right split between the two pools.
            ++sourceFileCount;
            sourceFile = sf;
            sf->reinitialize(&constantPool, this, true);
            in >> *sf;
        } else {
            JB_ClassAttribute* a = objectOf<JB_ClassAttribute>(attributeInfoPool->getObject());
            attributes.append(a);
            a->reinitialize(&constantPool, this);
            in >> *a;
        }
    }
}

// Gives the original length for an unparsed class and 0 for a broken one. Although const, the call
// can extend the constant pool, so it is also the layout step that has to precede write0.
unsigned long JB_ClassInfo::getWriteLength() const {
    if (!isParsed()) return static_cast<unsigned long>(getBufferLength());
    if (state & BROKEN) return 0;
    // Members first: laying out edited code may add constants (the types of derived stack-map frames).
    unsigned long total = FIELDS_COUNT_FIELD_SIZE;
    for (uint32_t i = 0; i < fields.getCount(); ++i) total += fieldAt(fields, i)->getWriteLength();
    total += METHODS_COUNT_FIELD_SIZE;
    for (uint32_t i = 0; i < methods.getCount(); ++i) total += methodAt(methods, i)->getWriteLength();
    total += ATTRIBUTES_COUNT_FIELD_SIZE;
    FOR_EACH_ATTRIBUTE(attributes, a) total += a->getWriteLength();
    // The pool's length is taken only after the loops, when the constants they add are already in
    // it.
    return total + CLASS_HEADER_SIZE + constantPool.getWriteLength() + CLASS_INFO_SIZE +
           INTERFACES_COUNT_FIELD_SIZE + INTERFACE_ENTRY_SIZE * interfaceCount;
}

void JB_ClassInfo::write(ByteCodeOStream& out) {
    KODEX_RECOVERY_POINT_VOID();
    // Edited code is laid out before the pool goes out, since laying it out may add constants.
    if (isParsed() && !(state & BROKEN) && getWriteLength() == 0) {
        // A sound model has at least its header, so a length of 0 here means that the layout
        // failed.
        kodex::failSilently();
        return;
    }
    write0(out);
}

// An unparsed class goes out byte for byte, a broken one not at all, and a parsed one from the
// model. Both write methods call getWriteLength first; without that, constants could be added
// after the pool had already been written.
void JB_ClassInfo::write0(ByteCodeOStream& out) {
    if (!isParsed()) {
        out.putuNbytes(getBufferLength(), getBuffer());
        return;
    }
    if (state & BROKEN) {
        kodex::failSilently();
        return;
    }
    // The counts are stored in 16 bits, and the casts below would silently cut larger ones.
    // Testing before the first byte goes out leaves the stream untouched on refusal.
    if (fields.getCount() > MAX_COUNT || methods.getCount() > MAX_COUNT ||
        attributes.getCount() > MAX_COUNT) {
        kodex::failSilently();
        return;
    }
    out.putuNbytes(CLASS_HEADER_SIZE, getBuffer());
    out << constantPool;
    // The flags are the model's (setAccessFlags changes them); the rest of the block is written as read.
    out.putu2bytes(accessFlags);
    // Skips the two flag bytes just written from the model. With two interfaces this copies ten
    // bytes: this class, the superclass, the count and two entries.
    out.putuNbytes(CLASS_INFO_SIZE + INTERFACES_COUNT_FIELD_SIZE - 2 + INTERFACE_ENTRY_SIZE * interfaceCount,
                   classInfoBlock + 2);
    out.putu2bytes(static_cast<uint16_t>(fields.getCount()));
    for (uint32_t i = 0; i < fields.getCount(); ++i) out << *fieldAt(fields, i);
    out.putu2bytes(static_cast<uint16_t>(methods.getCount()));
    for (uint32_t i = 0; i < methods.getCount(); ++i) out << *methodAt(methods, i);
    out.putu2bytes(static_cast<uint16_t>(attributes.getCount()));
    FOR_EACH_ATTRIBUTE(attributes, a) out << *a;
}

// Returns 1 on success and 0 on failure. The length must equal getWriteLength exactly, so a larger
// buffer is refused too. That comparison comes after the writing, so the buffer's contents mean
// nothing when the result is 0.
int JB_ClassInfo::write(unsigned long length, char* buffer) {
    KODEX_RECOVERY_POINT(0);
    char* buf = buffer;
    JB_CHECK(buf != NULL);
    const unsigned long expected = getWriteLength();
    ByteCodeOStream out(static_cast<long>(length), buf);
    write0(out);
    if (static_cast<unsigned long>(out.getPosition()) != expected || length != expected) {
        kodex::failSilently();
        return 0;
    }
    return 1;
}

const char* JB_ClassInfo::classNameAt(uint16_t index) const {
    const JB_ConstantPoolEntry& e = constantPool[index];
    if (e.getTag() != CONSTANT_Class) {
        kodex::failSilently();
        return nullptr;
    }
    return e.getClassName();
}

const char* JB_ClassInfo::getName() const {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    return classNameAt(thisClass);
}

const char* JB_ClassInfo::getSuperClassName() const {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    const char* name = getName();
    // java/lang/Object is the one class without a superclass, so its index must be 0. It gets an
    // empty string, which keeps null for failures.
    if (name != nullptr && strcmp(name, "java/lang/Object") == 0) {
        const uint16_t super_class = superClass;
        JB_CHECK(super_class == 0);
        return "";
    }
    return classNameAt(superClass);
}

JB_Enumeration* JB_ClassInfo::getInterfaceNames() {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    // The names are collected on the first call and reused. Comparing counts also rebuilds a list
    // that an earlier failure left half filled.
    if (interfaceNames.getCount() != interfaceCount) {
        interfaceNames.removeAll();
        for (uint32_t i = 0; i < interfaceCount; ++i) {
            interfaceNames.append(const_cast<char*>(classNameAt(interfaces[i])));
        }
    }
    return interfaceNames.getEnumeration();
}

uint16_t JB_ClassInfo::getNameIndex() const {
    parse();
    return thisClass;
}

uint16_t JB_ClassInfo::getSuperClassNameIndex() const {
    parse();
    return superClass;
}

JB_AccessFlags JB_ClassInfo::getAccessFlags() const {
    parse();
    return accessFlags;
}

void JB_ClassInfo::setAccessFlags(JB_AccessFlags flags) {
    // Parsing must come first; otherwise a later lazy parse would overwrite the new flags with
    // those in the bytes.
    parse();
    accessFlags = flags;
    setModified();
}

uint16_t JB_ClassInfo::getMajorVersion() const {
    parse();
    return majorVersion;
}

uint16_t JB_ClassInfo::getMinorVersion() const {
    parse();
    return minorVersion;
}

uint16_t JB_ClassInfo::getInterfaceCount() const {
    parse();
    return interfaceCount;
}

JB_Enumeration* JB_ClassInfo::getFields() {
    parse();
    return fields.getEnumeration();
}

JB_Enumeration* JB_ClassInfo::getMethods() {
    parse();
    return methods.getEnumeration();
}

JB_Enumeration* JB_ClassInfo::getAttributes() {
    parse();
    return attributes.getEnumeration();
}

uint32_t JB_ClassInfo::getFieldCount() const {
    parse();
    return fields.getCount();
}

uint32_t JB_ClassInfo::getMethodCount() const {
    parse();
    return methods.getCount();
}

uint32_t JB_ClassInfo::getAttributeCount() const {
    parse();
    return attributes.getCount();
}

// Does not parse; the public findMethod overloads do that first. Among overloads the first in list
// order wins, and a method whose name can't be read is passed over.
JB_MethodInfo* JB_ClassInfo::findMethod0(const char* name) const {
    KODEX_RECOVERY_POINT(nullptr);
    for (uint32_t i = 0; i < methods.getCount(); ++i) {
        JB_MethodInfo* m = methodAt(methods, i);
        const char* n = m->getName();
        if (n != nullptr && strcmp(n, name) == 0) return m;
    }
    return nullptr;
}

JB_MethodInfo* JB_ClassInfo::findMethod0(const char* name, JB_Signature sig) const {
    KODEX_RECOVERY_POINT(nullptr);
    const unsigned long length = sig.getLength();
    for (uint32_t i = 0; i < methods.getCount(); ++i) {
        JB_MethodInfo* m = methodAt(methods, i);
        const char* n = m->getName();
        if (n == nullptr || strcmp(n, name) != 0) continue;
        // Only the length of the given signature is compared, so it works as a prefix: "(I)" finds
        // the first method of that name whose descriptor starts so, such as "(I)V".
        if (strncmp(m->getSignature().getText(), sig.getText(), length) == 0) return m;
    }
    return nullptr;
}

JB_MethodInfo* JB_ClassInfo::findMethod(const char* name) {
    parse();
    return findMethod0(name);
}

const JB_MethodInfo* JB_ClassInfo::findMethod(const char* name) const {
    parse();
    return findMethod0(name);
}

JB_MethodInfo* JB_ClassInfo::findMethod(const char* name, JB_Signature sig) {
    parse();
    return findMethod0(name, sig);
}

const JB_MethodInfo* JB_ClassInfo::findMethod(const char* name, JB_Signature sig) const {
    parse();
    return findMethod0(name, sig);
}

JB_Attribute* JB_ClassInfo::findAttribute(const char* name) {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    // The search follows list order, so the SourceFile at the front is met first, and the first of
    // several equal names is returned.
    FOR_EACH_ATTRIBUTE(attributes, a) {
        const char* n = a->getName();
        if (n != nullptr && strcmp(n, name) == 0) return a;
    }
    return nullptr;
}

JB_SourceFile* JB_ClassInfo::getSourceFile() {
    parse();
    return sourceFile;
}

bool JB_ClassInfo::hasSourceFile() {
    parse();
    return sourceFile != nullptr;
}

const char* JB_ClassInfo::getSourceFileName() {
    parse();
    return sourceFile != nullptr ? sourceFile->getSourceFileName() : nullptr;
}

bool JB_ClassInfo::hasFinalizeMethod() {
    parse();
    for (uint32_t i = 0; i < methods.getCount(); ++i) {
        if (methodAt(methods, i)->isFinalizeMethod()) return true;
    }
    return false;
}

bool JB_ClassInfo::isSystemClass() {
    const char* name = getName();
    if (name == nullptr) return false;
    // The prefixes end in a slash so that whole package names must match: "java/" accepts
    // java/lang/String but not javafx/scene/Node.
    for (const char* prefix : {"java/", "sun/", "javax/", "com/sun/"}) {
        if (strncmp(name, prefix, strlen(prefix)) == 0) return true;
    }
    return false;
}

unsigned long JB_ClassInfo::sizeOf() {
    KODEX_RECOVERY_POINT(0);
    parse();
    unsigned long total = 0;
    // Adds up the declared fields, static ones included; inherited fields and any object header
    // don't count.
    for (uint32_t i = 0; i < fields.getCount(); ++i) total += fieldAt(fields, i)->getSignature().sizeOf();
    return total;
}

JB_FieldInfo* JB_ClassInfo::addField(uint16_t nameIndex, uint16_t descriptorIndex) {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    JB_FieldInfo* f =
        appendMember<JB_FieldInfo>(constantPool, fieldInfoPool, fields, this, nameIndex, descriptorIndex);
    // The class counts as modified only if the field was really added.
    if (f != nullptr) setModified();
    return f;
}

JB_FieldInfo* JB_ClassInfo::addField(const char* name, JB_Signature sig) {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    // The text is checked before the pool is asked for constants, so a refused signature adds
    // none.
    if (!hasWholeText(sig)) {
        kodex::failSilently();
        return nullptr;
    }
    const uint16_t nameIndex = constantPool.getConstantUtf8(name);
    return addField(nameIndex, constantPool.getConstantUtf8(sig.getText()));
}

JB_MethodInfo* JB_ClassInfo::addMethod(uint16_t nameIndex, uint16_t descriptorIndex) {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    JB_MethodInfo* m =
        appendMember<JB_MethodInfo>(constantPool, methodInfoPool, methods, this, nameIndex, descriptorIndex);
    if (m != nullptr) setModified();
    return m;
}

JB_MethodInfo* JB_ClassInfo::addMethod(const char* name, JB_Signature sig) {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    if (!hasWholeText(sig)) {
        kodex::failSilently();
        return nullptr;
    }
    // Taking the name index in a statement of its own fixes the order of the two pool requests,
    // which the evaluation order of call arguments would not.
    const uint16_t nameIndex = constantPool.getConstantUtf8(name);
    return addMethod(nameIndex, constantPool.getConstantUtf8(sig.getText()));
}

JB_ClassAttribute* JB_ClassInfo::addAttribute(const char* name, unsigned long length, const char* bytes) {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    const uint16_t nameIndex = constantPool.getConstantUtf8(name);
    return addAttribute(nameIndex, length, bytes);
}

JB_ClassAttribute* JB_ClassInfo::addAttribute(uint16_t nameIndex, unsigned long length, const char* bytes) {
    KODEX_RECOVERY_POINT(nullptr);
    parse();
    char* copy = bufferString(length, bytes);
    // A missing copy ends the call before an object is taken from the pool. A zero length is let
    // through, since an attribute may have an empty body.
    if (copy == nullptr && length != 0) return nullptr;
    JB_ClassAttribute* a = objectOf<JB_ClassAttribute>(attributeInfoPool->getObject());
    attributes.append(a);
    a->reinitialize(&constantPool, this);
    a->setNameIndex0(nameIndex);
    a->setBody(static_cast<uint32_t>(length), copy);
    setModified();
    return a;
}

// The memory belongs to this class and is given up as a whole in release, so callers must not free
// it or use it afterwards. One request can't exceed CHUNK_SIZE, which also limits the body passed
// to addAttribute.
char* JB_ClassInfo::bufferString(unsigned long size) {
    KODEX_RECOVERY_POINT(nullptr);
    const unsigned long CHUNK_SIZE = JB_MemoryBuffer::CHUNK_SIZE;
    JB_CHECK(size <= CHUNK_SIZE);
    return static_cast<char*>(memory.allocate(static_cast<uint32_t>(size)));
}

char* JB_ClassInfo::bufferString(unsigned long n, const char* bytes) {
    char* copy = bufferString(n);
    // The test for n allows bytes to be null when there is nothing to copy.
    if (copy != nullptr && n != 0) memcpy(copy, bytes, n);
    return copy;
}

char* JB_ClassInfo::bufferString(const char* s) {
    // The extra byte carries the terminator, so "Foo" takes four bytes.
    return bufferString(strlen(s) + 1, s);
}

std::ostream& operator<<(std::ostream& out, const JB_ClassInfo& cls) {
    // Needed because the code below reads the interface and member lists directly instead of
    // through accessors that parse.
    cls.parse();
    // Each printed flag ends in a space, so the name can follow directly, as in "public final A
    // extends B". orUnknown is needed because a null char pointer must not be streamed.
    out << cls.getAccessFlags() << orUnknown(cls.getName()) << " extends "
        << orUnknown(cls.getSuperClassName());
    if (cls.interfaceCount != 0) {
        out << " implements ";
        for (uint32_t i = 0; i < cls.interfaceCount; ++i) {
            if (i != 0) out << ", ";
            const JB_ConstantPoolEntry& e = cls.constantPool[cls.interfaces[i]];
            // Testing the tag here prints "?" for a wrong entry and goes on, where classNameAt
            // would report a failure.
            out << orUnknown(e.getTag() == CONSTANT_Class ? e.getClassName() : nullptr);
        }
    }
    out << " {\n";
    for (uint32_t i = 0; i < cls.fields.getCount(); ++i) out << '\t' << *fieldAt(cls.fields, i) << '\n';
    for (uint32_t i = 0; i < cls.methods.getCount(); ++i) out << '\t' << *methodAt(cls.methods, i) << '\n';
    return out << "}";
}
