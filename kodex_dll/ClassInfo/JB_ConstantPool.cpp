/*
 * Keeps the constants of one class by position, and reads, searches, extends and writes them.
 * makeEntry takes an entry from the object pool of its tag and lists it in byType; once its fields
 * are filled, addEntry0 gives it the next position and tells the search index. The getConstant
 * calls look for an equal constant first and add one only when none is found. Position 0 and the
 * second position of a Long or Double hold the shared INVALID_ENTRY, so the size counts positions,
 * not constants. A class must be attached before entries are added.
 */
#include "JB_ConstantPool.h"

#include <string.h>

#include "ByteCodeIStream.h"
#include "ByteCodeOStream.h"
#include "ConstantPoolIndex.h"
#include "JB_ClassInfo.h"
#include "JB_ConstantDynamic.h"
#include "JB_ConstantMethodHandle.h"
#include "JB_ConstantModule.h"
#include "ObjectPool.h"
#include "kodex_class_registry.h"
#include "recovery_point.h"

// One object pool per tag, with the tag as index. makeEntry goes straight to it, so class_init has
// to run before the first entry is made.
kodex::PerThread<ObjectPool**> JB_ConstantPool::cpObjectPools KODEX_THREAD_SLOT;

namespace {

struct KindHooks {
    ObjectPool::AllocFunc alloc;
    ObjectPool::DeallocFunc dealloc;
};

// By tag; tags 0, 2, 13 and 14 have none, so no entry of those kinds can be made or read.
const KindHooks kKinds[JB_ConstantPoolEntry::TAG_COUNT] = {
    {nullptr, nullptr},
    {JB_ConstantUtf8::allocate, JB_ConstantUtf8::deallocate},
    {nullptr, nullptr},
    {JB_ConstantInteger::allocate, JB_ConstantInteger::deallocate},
    {JB_ConstantFloat::allocate, JB_ConstantFloat::deallocate},
    {JB_ConstantLong::allocate, JB_ConstantLong::deallocate},
    {JB_ConstantDouble::allocate, JB_ConstantDouble::deallocate},
    {JB_ConstantClass::allocate, JB_ConstantClass::deallocate},
    {JB_ConstantString::allocate, JB_ConstantString::deallocate},
    {JB_ConstantFieldref::allocate, JB_ConstantFieldref::deallocate},
    {JB_ConstantMethodref::allocate, JB_ConstantMethodref::deallocate},
    {JB_ConstantInterfaceMethodref::allocate, JB_ConstantInterfaceMethodref::deallocate},
    {JB_ConstantNameAndType::allocate, JB_ConstantNameAndType::deallocate},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {JB_ConstantMethodHandle::allocate, JB_ConstantMethodHandle::deallocate},
    {JB_ConstantMethodType::allocate, JB_ConstantMethodType::deallocate},
    {JB_ConstantDynamic::allocate, JB_ConstantDynamic::deallocate},
    {JB_ConstantInvokeDynamic::allocate, JB_ConstantInvokeDynamic::deallocate},
    {JB_ConstantModule::allocate, JB_ConstantModule::deallocate},
    {JB_ConstantPackage::allocate, JB_ConstantPackage::deallocate},
};

bool usableKind(unsigned tag) {
    // The bound comes first because the tag may be any byte from a class file.
    return tag < JB_ConstantPoolEntry::TAG_COUNT && kKinds[tag].alloc != nullptr &&
           kKinds[tag].dealloc != nullptr;
}

// A kind a file of this major version may hold.
bool readableKind(unsigned tag, uint16_t majorVersion) {
    // usableKind also keeps the tag within FirstVersion, so it has to be asked first.
    return usableKind(tag) && JB_ConstantPoolEntry::FirstVersion[tag] <= majorVersion;
}

bool takesTwoPositions(JB_ConstantPoolType tag) {
    // By the class file format a Long at position 5 puts the next constant at 7.
    return tag == CONSTANT_Long || tag == CONSTANT_Double;
}

JB_ConstantPoolEntry* entryOf(void* p) {
    // The cast goes through Finalizable so that the address is adjusted if that base does not lie
    // at the start of the entry.
    return static_cast<JB_ConstantPoolEntry*>(static_cast<Finalizable*>(p));
}

}  // namespace

void JB_ConstantPool::class_init() {
    cpObjectPools = new ObjectPool*[JB_ConstantPoolEntry::TAG_COUNT];
    for (int t = 0; t < JB_ConstantPoolEntry::TAG_COUNT; ++t) {
        // Kinds without hooks get a pool too, so the array has no gaps and class_fini can delete
        // every element.
        const bool usable = usableKind(t);
        cpObjectPools[t] = new ObjectPool(kKinds[t].alloc, kKinds[t].dealloc, true, !usable);
    }
}

void JB_ConstantPool::class_fini() {
    if (cpObjectPools == nullptr) return;
    for (int t = 0; t < JB_ConstantPoolEntry::TAG_COUNT; ++t) delete cpObjectPools[t];
    delete[] cpObjectPools;
    // With null here a second call does nothing, and a constant pool released later only drops its
    // list nodes.
    cpObjectPools = nullptr;
}

KODEX_CLASS_LIFECYCLE(JB_ConstantPool, JB_ConstantPool);

JB_ConstantPool::JB_ConstantPool() : clazz(nullptr), index(nullptr) {
    initialize0();
}

JB_ConstantPool::~JB_ConstantPool() {
    finalize0();
}

void JB_ConstantPool::initialize0() {
    // Fills position 0, so the first real constant gets index 1 and the list's count equals the
    // count stored in the file.
    entries.append(&JB_ConstantPoolEntry::INVALID_ENTRY);
    walkedMethodrefQuestions = 0;
    // An empty pool still writes its count field; addEntry0 adds the length of each entry to this.
    writeLength = LENGTH_FIELD_SIZE;
    majorVersion = OLDEST_VERSION;
}

void JB_ConstantPool::finalize0() {
    releaseEntries();
}

void JB_ConstantPool::initialize() {
    JB_ByteCodeBuffer::initialize();
    // The constructor has already placed an entry at position 0. Left there, it would be joined by
    // a second one, and the first real constant would get index 2.
    entries.removeAll();
    initialize0();
}

void JB_ConstantPool::finalize() {
    finalize0();
    JB_ByteCodeBuffer::finalize();
}

void JB_ConstantPool::releaseEntries() {
    for (int t = 0; t < JB_ConstantPoolEntry::TAG_COUNT; ++t) {
        if (byType[t].getCount() == 0) continue;
        if (cpObjectPools != nullptr && usableKind(t)) {
            // Entries go back by way of byType and not of the position list, since that list also
            // holds the shared INVALID_ENTRY, which comes from no object pool.
            cpObjectPools[t]->releaseList(byType[t]);
        } else {
            byType[t].removeAll();
        }
    }
    entries.removeAll();
    // The index describes the entries just released. Setting it to null makes the next search
    // build a new one.
    delete index;
    index = nullptr;
    walkedMethodrefQuestions = 0;
}

void JB_ConstantPool::entryChanged() {
    if (index != nullptr) index->changed();
}

JB_ConstantPoolEntry& JB_ConstantPool::operator[](uint16_t index) {
    // A bad index gives an entry with no usable kind instead of a failure, so callers test the
    // tag. That entry is shared by all pools and must not be changed through this reference.
    if (index >= entries.getCount()) return JB_ConstantPoolEntry::INVALID_ENTRY;
    return *entryOf(entries.getIndex(index));
}

const JB_ConstantPoolEntry& JB_ConstantPool::operator[](uint16_t index) const {
    if (index >= entries.getCount()) return JB_ConstantPoolEntry::INVALID_ENTRY;
    return *entryOf(entries.getIndex(index));
}

JB_Enumeration* JB_ConstantPool::getEnumeration() {
    // The walk includes the INVALID_ENTRY placeholders, so its steps match positions.
    return entries.getEnumeration();
}

JB_Enumeration* JB_ConstantPool::getEntryByType(JB_ConstantPoolType type) {
    KODEX_RECOVERY_POINT(nullptr);
    JB_CHECK(type >= 0 && type < JB_ConstantPoolEntry::TAG_COUNT);
    return byType[type].getEnumeration();
}

JB_ClassInfo* JB_ConstantPool::getClass() const {
    JB_CHECK(clazz != NULL);
    return clazz;
}

void JB_ConstantPool::reinitialize(JB_ClassInfo* cls) {
    JB_CHECK(cls != NULL);
    // Adding entries marks this class as modified, so it has to be set before the first one.
    clazz = cls;
}

uint16_t JB_ConstantPool::addEntry0(JB_ConstantPoolEntry* entry) {
    // Position 0 never holds a real constant, which leaves 0 free as the failure result of all
    // adding and finding calls.
    if (entries.getCount() > MAX_POSITIONS) {
        kodex::failSilently();
        return 0;
    }
    JB_CHECK(clazz != NULL);
    clazz->setModified();
    const uint16_t index = static_cast<uint16_t>(entries.getCount());
    entry->setIndex(index);
    entries.append(entry);
    // Keeps list positions equal to file indexes: with a Long at 5, this takes 6 and the next
    // entry gets 7.
    if (takesTwoPositions(entry->getTag())) entries.append(&JB_ConstantPoolEntry::INVALID_ENTRY);
    // Asked only when the entry is filled, because the length of a Utf8 depends on its text.
    writeLength += entry->getWriteLength();
    // Comes last, so the search index sees the entry with its position and contents set.
    if (this->index != nullptr) this->index->added(*entry);
    return index;
}

// The result belongs to the pool but has no position yet. The caller fills it and then passes it
// to addEntry0.
JB_ConstantPoolEntry* JB_ConstantPool::makeEntry(JB_ConstantPoolType type) {
    if (!usableKind(type)) {
        kodex::failSilently();
        return nullptr;
    }
    // Listed at once so that the entry goes back to its pool even when filling it fails; a recycled entry
    // brings its list node along.
    void* obj = cpObjectPools[type]->takeInto(byType[type], true);
    if (obj == nullptr) return nullptr;
    JB_ConstantPoolEntry* entry = entryOf(obj);
    entry->setPool(this);
    return entry;
}

uint16_t JB_ConstantPool::addConstantUtf8(const char* s) {
    KODEX_RECOVERY_POINT(0);
    const size_t length = strlen(s);
    // The file stores the length in two bytes. It counts bytes and not characters, and strlen ends
    // at the first zero byte.
    JB_CHECK(length <= 0xFFFF);
    JB_CHECK(clazz != NULL);
    // addEntry0 repeats this test, but making it here keeps a full pool from taking an entry that
    // would sit in byType without a position. The other adding methods do the same.
    if (entries.getCount() > MAX_POSITIONS) {
        kodex::failSilently();
        return 0;
    }
    JB_ConstantUtf8* e = static_cast<JB_ConstantUtf8*>(makeEntry(CONSTANT_Utf8));
    if (e == nullptr) return 0;
    e->assign(static_cast<uint16_t>(length), s);
    return addEntry0(e);
}

uint16_t JB_ConstantPool::addConstantInteger(long v) {
    KODEX_RECOVERY_POINT(0);
    // The entry holds 32 bits; refuse a value that would not survive the trip.
    JB_CHECK(v >= INT32_MIN && v <= static_cast<long>(UINT32_MAX));
    if (entries.getCount() > MAX_POSITIONS) {
        kodex::failSilently();
        return 0;
    }
    JB_ConstantInteger* e = static_cast<JB_ConstantInteger*>(makeEntry(CONSTANT_Integer));
    if (e == nullptr) return 0;
    // Stored as bare bits: -1 becomes 0xFFFFFFFF, the form in which getConstantInteger searches.
    e->setValue(static_cast<uint32_t>(v));
    return addEntry0(e);
}

uint16_t JB_ConstantPool::addConstantClass(uint16_t nameIndex) {
    KODEX_RECOVERY_POINT(0);
    if (entries.getCount() > MAX_POSITIONS) {
        kodex::failSilently();
        return 0;
    }
    JB_ConstantClass* e = static_cast<JB_ConstantClass*>(makeEntry(CONSTANT_Class));
    if (e == nullptr) return 0;
    e->setNameIndex(nameIndex);
    return addEntry0(e);
}

uint16_t JB_ConstantPool::addConstantClass(const char* name) {
    KODEX_RECOVERY_POINT(0);
    // Adds a new Utf8 for the name without looking for an equal one.
    return addConstantClass(addConstantUtf8(name));
}

uint16_t JB_ConstantPool::addConstantString(uint16_t utf8Index) {
    KODEX_RECOVERY_POINT(0);
    if (entries.getCount() > MAX_POSITIONS) {
        kodex::failSilently();
        return 0;
    }
    JB_ConstantString* e = static_cast<JB_ConstantString*>(makeEntry(CONSTANT_String));
    if (e == nullptr) return 0;
    e->setStringIndex(utf8Index);
    return addEntry0(e);
}

uint16_t JB_ConstantPool::addConstantString(const char* s) {
    KODEX_RECOVERY_POINT(0);
    return addConstantString(addConstantUtf8(s));
}

uint16_t JB_ConstantPool::addConstantNameAndType(uint16_t nameIndex, uint16_t descriptorIndex) {
    KODEX_RECOVERY_POINT(0);
    if (entries.getCount() > MAX_POSITIONS) {
        kodex::failSilently();
        return 0;
    }
    JB_ConstantNameAndType* e = static_cast<JB_ConstantNameAndType*>(makeEntry(CONSTANT_NameAndType));
    if (e == nullptr) return 0;
    e->setIndexes(nameIndex, descriptorIndex);
    return addEntry0(e);
}

uint16_t JB_ConstantPool::addConstantRef0(JB_ConstantPoolType type, uint16_t classIndex,
                                          uint16_t nameAndTypeIndex) {
    KODEX_RECOVERY_POINT(0);
    if (entries.getCount() > MAX_POSITIONS) {
        kodex::failSilently();
        return 0;
    }
    // The cast holds only for field, method and interface method references, so no other type may
    // be passed in.
    JB_ConstantRef* e = static_cast<JB_ConstantRef*>(makeEntry(type));
    if (e == nullptr) return 0;
    e->setIndexes(classIndex, nameAndTypeIndex);
    return addEntry0(e);
}

uint16_t JB_ConstantPool::addConstantFieldref(uint16_t classIndex, uint16_t nameAndTypeIndex) {
    return addConstantRef0(CONSTANT_Fieldref, classIndex, nameAndTypeIndex);
}

uint16_t JB_ConstantPool::addConstantMethodref(uint16_t classIndex, uint16_t nameAndTypeIndex) {
    return addConstantRef0(CONSTANT_Methodref, classIndex, nameAndTypeIndex);
}

uint16_t JB_ConstantPool::addConstantInterfaceMethodref(uint16_t classIndex, uint16_t nameAndTypeIndex) {
    return addConstantRef0(CONSTANT_InterfaceMethodref, classIndex, nameAndTypeIndex);
}

// The finding operations walk a kind's nodes directly: an enumeration would stay registered with the
// list until the model dies, and these run once per inserted call.
#define FOR_EACH_ENTRY(type, var)                                                  \
    for (JB_LinkList::Node* node_ = byType[type].getFirstNode(); node_ != nullptr; \
         node_ = static_cast<JB_LinkList::Node*>(node_->next))                     \
        for (const JB_ConstantPoolEntry* var = entryOf(node_->data); var != nullptr; var = nullptr)

ConstantPoolIndex& JB_ConstantPool::finder() {
    // Built at the first search, so a pool that is only read and written does without it. From
    // then on addEntry0 keeps it up to date.
    if (index == nullptr) index = new ConstantPoolIndex(*this);
    return *index;
}

uint16_t JB_ConstantPool::getConstantUtf8(const char* s) {
    KODEX_RECOVERY_POINT(0);
    const uint16_t found = finder().findUtf8(s);
    return found != 0 ? found : addConstantUtf8(s);
}

uint16_t JB_ConstantPool::getConstantString(const char* s) {
    KODEX_RECOVERY_POINT(0);
    const uint16_t found = finder().findString(s);
    return found != 0 ? found : addConstantString(s);
}

uint16_t JB_ConstantPool::getConstantClass(const char* name) {
    KODEX_RECOVERY_POINT(0);
    const uint16_t found = finder().findClass(name);
    return found != 0 ? found : addConstantClass(name);
}

uint16_t JB_ConstantPool::getConstantInteger(long v) {
    KODEX_RECOVERY_POINT(0);
    const uint16_t found = finder().findInteger(static_cast<uint32_t>(v));
    return found != 0 ? found : addConstantInteger(v);
}

uint16_t JB_ConstantPool::getConstantMethodref(const char* className, const char* methodName,
                                               JB_Signature sig) {
    KODEX_RECOVERY_POINT(0);
    const char* sigText = sig.getText();
    // The text is compared and stored up to its zero byte. A signature that covers only the start
    // of a longer text is refused, since the rest would be taken for part of the descriptor.
    if (strlen(sigText) != sig.getLength()) {
        kodex::failSilently();
        return 0;
    }
    ConstantPoolIndex::MethodrefMatch m;
    // The first few questions are answered by a walk, which spares a pool with few insertions the
    // cost of an index. Later ones use the index and fall back to the walk when it cannot answer.
    if (walkedMethodrefQuestions < WALKED_METHODREF_QUESTIONS) {
        ++walkedMethodrefQuestions;
        walkMethodrefs(className, methodName, sig, &m);
    } else if (!finder().findMethodref(className, methodName, sigText, &m)) {
        walkMethodrefs(className, methodName, sig, &m);
    }
    if (m.exact != 0) return m.exact;
    // Parts of other Methodrefs are reused. With A.f()V present, A.g()V takes over class and
    // descriptor and adds three entries: the name, a NameAndType and the Methodref. A method that
    // shares nothing adds six.
    const uint16_t classIndex = m.classIndex != 0 ? m.classIndex : addConstantClass(className);
    uint16_t nameAndTypeIndex = m.nameAndTypeIndex;
    if (nameAndTypeIndex == 0) {
        const uint16_t descriptorIndex =
            m.descriptorIndex != 0 ? m.descriptorIndex : addConstantUtf8(sigText);
        const uint16_t nameIndex = m.nameIndex != 0 ? m.nameIndex : addConstantUtf8(methodName);
        nameAndTypeIndex = addConstantNameAndType(nameIndex, descriptorIndex);
    }
    return addConstantMethodref(classIndex, nameAndTypeIndex);
}

// The Methodrefs walked newest first, a later match overwriting an earlier one; for pools whose
// references the index cannot key (an empty or malformed descriptor, which the walk reads its own way).
void JB_ConstantPool::walkMethodrefs(const char* className, const char* methodName, JB_Signature sig,
                                     ConstantPoolIndex::MethodrefMatch* out) {
    const char* sigText = sig.getText();
    *out = ConstantPoolIndex::MethodrefMatch{0, 0, 0, 0, 0};
    // The macro nests two loops, so a break would leave only the inner one and the walk would go
    // on. A continue moves to the next entry, and a return ends both.
    FOR_EACH_ENTRY(CONSTANT_Methodref, e) {
        const JB_ConstantRef* r = static_cast<const JB_ConstantRef*>(e);
        // A reference that leads nowhere tells nothing about what can be reused.
        if (!r->isValid()) continue;
        const JB_ConstantNameAndType& nat =
            static_cast<const JB_ConstantNameAndType&>((*this)[r->getNameAndTypeIndex()]);
        const char* cn = r->getClassName();
        const bool classMatch = cn != nullptr && strcmp(cn, className) == 0;
        if (classMatch) out->classIndex = r->getClassIndex();
        bool sigMatch = false;
        // The index may lead to any kind of entry, and only a Utf8 has text to compare.
        if ((*this)[nat.getDescriptorIndex()].getTag() == CONSTANT_Utf8) {
            JB_Signature rs = r->getSignature();
            sigMatch = strncmp(rs.getText(), sigText, rs.getLength()) == 0;
        }
        if (sigMatch) out->descriptorIndex = nat.getDescriptorIndex();
        const char* name = r->getName();
        if (name != nullptr && strcmp(name, methodName) == 0) {
            if (classMatch && sigMatch) {
                out->exact = r->getIndex();
                // An exact match ends the walk with the other fields in any state, which is fine
                // because the caller then uses nothing else.
                return;
            }
            // Name and descriptor may come from different references. With A.f()V and A.g(I)V
            // present, A.f(I)V reuses both texts and the class but needs a new NameAndType, as no
            // single entry pairs them.
            out->nameIndex = nat.getNameIndex();
            if (sigMatch) out->nameAndTypeIndex = r->getNameAndTypeIndex();
        }
    }
}

ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_ConstantPool& pool) {
    pool.mark(in);
    const uint16_t count = in.getu2bytes();
    // The count includes position 0. With a count of 5, an Integer, a Long and an Integer bring
    // the size from 1 to 2, 4 and 5, so three entries are read.
    while (pool.getSize() < count) {
        // Looks at the tag without consuming it, since the entry reads its own tag again.
        const unsigned tag = in.u1byte(in.getPosition());
        if (!readableKind(tag, pool.majorVersion)) {
            kodex::failSilently();
            return in;
        }
        JB_ConstantPoolEntry* entry = pool.makeEntry(static_cast<JB_ConstantPoolType>(tag));
        if (entry == nullptr) return in;
        // Reading comes before addEntry0, which needs the contents for the length and the search
        // index.
        entry->read(in);
        pool.addEntry0(entry);
    }
    pool.unmark(in);
    return in;
}

ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_ConstantPool& pool) {
    const uint32_t size = pool.getSize();
    if (size > JB_ConstantPool::MAX_POSITIONS) {
        kodex::failSilently();
        return out;
    }
    out.putu2bytes(static_cast<uint16_t>(size));
    // Position 0 is counted in the size but has no bytes in the file.
    for (uint32_t i = 1; i < size; ++i) {
        const JB_ConstantPoolEntry* e = entryOf(pool.entries.getIndex(i));
        e->write(out);
        // Steps over the placeholder behind a Long or Double, which has no bytes of its own
        // either.
        if (takesTwoPositions(e->getTag())) ++i;
    }
    return out;
}
