// The constant pool's hash indexes: keys are the texts and values the pool's walk compares.
#include "ConstantPoolIndex.h"

#include <string.h>

#include "JB_ConstantPool.h"
#include "JB_ConstantPoolEntry.h"
#include "JB_Signature.h"

namespace {

// Finds constant pool entries by their content through hash tables instead of a walk over the
// pool. build fills a table on the first question of its kind, and from then on added keeps it up
// to date as entries join the pool. Slots hold just a hash and a pool index, so a match is
// confirmed by reading the pool again. Entries that could not be keyed set flags: unkeyed makes
// the next added drop the tables, irregularMethodref makes findMethodref leave the question to its
// caller. An index of 0 means no such entry.
const uint32_t kFnvBasis = 2166136261u;
const uint32_t kFnvPrime = 16777619u;
// Capacities are powers of two (64, 128, 256), which lets hash & (capacity - 1) pick a slot.
const uint32_t kFirstCapacity = 64;

// Over the text up to its NUL (the walk compares with strcmp) or over n bytes.
uint32_t hashText(const char* s, uint32_t h = kFnvBasis) {
    for (; *s != '\0'; ++s) h = (h ^ static_cast<unsigned char>(*s)) * kFnvPrime;
    return h;
}
uint32_t hashBytes(const char* s, unsigned long n, uint32_t h = kFnvBasis) {
    for (unsigned long i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * kFnvPrime;
    return h;
}
// Separates the parts of a composite key.
uint32_t hashNext(uint32_t h) {
    // XOR alone ignores order, so class A with name B would hash like class B with name A; this
    // step between the parts tells them apart.
    return (h ^ 0xFFu) * kFnvPrime;
}

// What the walk reads of one Methodref: its class, name and descriptor as it compares them.
struct RefKeys {
    const JB_ConstantRef* ref = nullptr;
    const char* cls = nullptr;
    const char* name = nullptr;
    const char* sig = nullptr;  // the descriptor over its measured length
    unsigned long sigLength = 0;
    uint16_t descriptorIndex = 0;
    uint16_t nameIndex = 0;
    bool keyed = false;      // every part leads where it should
    bool irregular = false;  // an empty or malformed descriptor: only the walk can answer
};

// Follows the Methodref to its NameAndType and descriptor. An invalid reference comes back with
// just ref set, so the texts must be tested before use.
RefKeys keysOf(const JB_ConstantPool& pool, const JB_ConstantPoolEntry& e) {
    RefKeys k;
    const JB_ConstantRef& r = static_cast<const JB_ConstantRef&>(e);
    k.ref = &r;
    if (!r.isValid()) return k;
    const JB_ConstantNameAndType& nat =
        static_cast<const JB_ConstantNameAndType&>(pool[r.getNameAndTypeIndex()]);
    k.cls = r.getClassName();
    k.name = r.getName();
    k.nameIndex = nat.getNameIndex();
    k.descriptorIndex = nat.getDescriptorIndex();
    const JB_ConstantPoolEntry& d = pool[k.descriptorIndex];
    if (d.getTag() == CONSTANT_Utf8) {
        k.sig = d.getUtf8();
        k.irregular = !JB_Signature::measure(k.sig, &k.sigLength) || k.sigLength == 0;
    }
    k.keyed = k.cls != nullptr && k.name != nullptr && k.sig != nullptr;
    return k;
}

bool sameSig(const RefKeys& k, const char* sig) {
    // strncmp reports a difference when sig ends early, so sig is read at sigLength just when it
    // is at least that long.
    return k.sig != nullptr && strncmp(k.sig, sig, k.sigLength) == 0 && sig[k.sigLength] == '\0';
}

}  // namespace

// ---- the open-addressing table ----

ConstantPoolIndex::Table::~Table() {
    delete[] slots;
}

void ConstantPoolIndex::Table::clear() {
    delete[] slots;
    slots = nullptr;
    capacity = used = 0;
    built = false;
}

// Slots move to a place computed from the new mask: a hash of 70 sits at 6 of 64 slots but at 70
// of 128.
void ConstantPoolIndex::Table::grow() {
    const uint32_t newCapacity = capacity == 0 ? kFirstCapacity : capacity * 2;
    Slot* fresh = new Slot[newCapacity]();
    for (uint32_t i = 0; i < capacity; ++i) {
        if (slots[i].entry == 0) continue;
        uint32_t at = slots[i].hash & (newCapacity - 1);
        while (fresh[at].entry != 0) at = (at + 1) & (newCapacity - 1);
        fresh[at] = slots[i];
    }
    delete[] slots;
    slots = fresh;
    capacity = newCapacity;
}

template <typename Same>
uint16_t ConstantPoolIndex::Table::find(uint32_t hash, Same same) const {
    if (capacity == 0) return 0;
    // Ends at the first empty slot. put keeps at least half the slots empty and slots are not
    // removed one by one, so the probe neither runs forever nor misses an entry.
    for (uint32_t at = hash & (capacity - 1); slots[at].entry != 0; at = (at + 1) & (capacity - 1)) {
        if (slots[at].hash == hash && same(slots[at].entry)) return slots[at].entry;
    }
    return 0;
}

template <typename Same>
void ConstantPoolIndex::Table::put(uint32_t hash, uint16_t entry, bool keepOldest, Same same) {
    // Grows before the table is more than half full: the 33rd key turns 64 slots into 128.
    if (2 * (used + 1) > capacity) grow();
    uint32_t at = hash & (capacity - 1);
    for (; slots[at].entry != 0; at = (at + 1) & (capacity - 1)) {
        if (slots[at].hash == hash && same(slots[at].entry)) {
            // With keepOldest the first entry put for a key stays the answer; otherwise the latest
            // takes its place.
            if (!keepOldest) slots[at].entry = entry;
            return;
        }
    }
    slots[at].hash = hash;
    slots[at].entry = entry;
    ++used;
}

// ---- the index ----

ConstantPoolIndex::ConstantPoolIndex(const JB_ConstantPool& p)
    : pool(p), irregularMethodref(false), unkeyed(false) {}

ConstantPoolIndex::~ConstantPoolIndex() = default;

void ConstantPoolIndex::dropAll() {
    forgetMethodrefs();
    for (Table& t : tables) t.clear();
    irregularMethodref = false;
    unkeyed = false;
}

void ConstantPoolIndex::added(const JB_ConstantPoolEntry& entry) {
    // Some earlier entry lacked a text to key it. Dropping the tables makes the next question
    // rebuild them, which tries that entry again and takes in this one.
    if (unkeyed) {
        dropAll();
        return;
    }
    switch (entry.getTag()) {
        case CONSTANT_Utf8:
            if (tables[kUtf8].built) index(kUtf8, entry);
            break;
        case CONSTANT_String:
            if (tables[kString].built) index(kString, entry);
            break;
        case CONSTANT_Class:
            if (tables[kClass].built) index(kClass, entry);
            break;
        case CONSTANT_Integer:
            if (tables[kInteger].built) index(kInteger, entry);
            break;
        case CONSTANT_Methodref:
            // A new Methodref may equal a remembered one, and the exact table answers with the
            // newest.
            forgetMethodrefs();
            if (tables[kRefExact].built) indexMethodref(entry);
            break;
        default:
            break;
    }
}

void ConstantPoolIndex::build(Kind kind) {
    // Indexed by Kind, so the order must follow that enum.
    const JB_ConstantPoolType tags[kKinds] = {CONSTANT_Utf8,      CONSTANT_String,    CONSTANT_Class,
                                              CONSTANT_Integer,   CONSTANT_Methodref, CONSTANT_Methodref,
                                              CONSTANT_Methodref, CONSTANT_Methodref, CONSTANT_Methodref};
    // The Methodref tables are filled together in one pass, so findMethodref needs to check
    // kRefExact alone.
    const bool refs = tags[kind] == CONSTANT_Methodref;
    if (refs) {
        for (int k = kRefExact; k <= kRefNameSig; ++k) tables[k].built = true;
    } else {
        tables[kind].built = true;
    }
    // In index order: the newest entry is the last one put.
    const uint32_t size = pool.getSize();
    for (uint32_t i = 1; i < size; ++i) {
        const JB_ConstantPoolEntry& e = pool[static_cast<uint16_t>(i)];
        if (e.getTag() != tags[kind]) continue;
        if (refs)
            indexMethodref(e);
        else
            index(kind, e);
    }
}

void ConstantPoolIndex::index(Kind kind, const JB_ConstantPoolEntry& e) {
    const uint16_t at = e.getIndex();
    if (kind == kInteger) {
        // Hashed by its bytes in memory, as findInteger does; both must stay alike.
        const uint32_t v = static_cast<const JB_ConstantInteger&>(e).getValue();
        tables[kind].put(hashBytes(reinterpret_cast<const char*>(&v), sizeof v), at, false,
                         [&](uint16_t other) {
                             return static_cast<const JB_ConstantInteger&>(pool[other]).getValue() == v;
                         });
        return;
    }
    const char* text = kind == kClass ? e.getClassName() : e.getUtf8();
    if (text == nullptr) {
        unkeyed = true;
        return;
    }
    tables[kind].put(hashText(text), at, false, [&](uint16_t other) {
        const JB_ConstantPoolEntry& o = pool[other];
        const char* t = kind == kClass ? o.getClassName() : o.getUtf8();
        return t != nullptr && strcmp(t, text) == 0;
    });
}

void ConstantPoolIndex::indexMethodref(const JB_ConstantPoolEntry& e) {
    const RefKeys k = keysOf(pool, e);
    // Stays set until dropAll: meanwhile findMethodref returns false.
    if (k.irregular) irregularMethodref = true;
    if (!k.keyed) unkeyed = true;
    // An irregular descriptor has no dependable length to hash or compare, so its Methodref enters
    // no table.
    if (k.ref->isValid() == false || k.irregular) return;
    const uint16_t at = e.getIndex();
    // A reference with some parts missing still serves the tables for the parts it has. These keep
    // the oldest match, unlike kRefExact.
    if (k.cls != nullptr) {
        tables[kRefClass].put(hashText(k.cls), at, true, [&](uint16_t other) {
            const char* c = pool[other].getClassName();
            return c != nullptr && strcmp(c, k.cls) == 0;
        });
    }
    // Covers the measured descriptor; a question hashes its whole text, so the two meet when the
    // question ends at that length.
    const uint32_t sigHash = k.sig != nullptr ? hashBytes(k.sig, k.sigLength) : 0;
    if (k.sig != nullptr) {
        tables[kRefSig].put(sigHash, at, true, [&](uint16_t other) {
            const RefKeys o = keysOf(pool, pool[other]);
            return o.sig != nullptr && o.sigLength == k.sigLength && strncmp(o.sig, k.sig, k.sigLength) == 0;
        });
    }
    if (k.name != nullptr) {
        tables[kRefName].put(hashText(k.name), at, true, [&](uint16_t other) {
            const char* n = pool[other].getName();
            return n != nullptr && strcmp(n, k.name) == 0;
        });
    }
    if (k.name != nullptr && k.sig != nullptr) {
        tables[kRefNameSig].put(hashNext(hashText(k.name)) ^ sigHash, at, true, [&](uint16_t other) {
            const RefKeys o = keysOf(pool, pool[other]);
            return o.name != nullptr && strcmp(o.name, k.name) == 0 && o.sig != nullptr &&
                   o.sigLength == k.sigLength && strncmp(o.sig, k.sig, k.sigLength) == 0;
        });
    }
    if (k.keyed) {
        const uint32_t h = hashNext(hashNext(hashText(k.cls)) ^ hashText(k.name)) ^ sigHash;
        tables[kRefExact].put(h, at, false, [&](uint16_t other) {
            const RefKeys o = keysOf(pool, pool[other]);
            return o.keyed && strcmp(o.cls, k.cls) == 0 && strcmp(o.name, k.name) == 0 &&
                   o.sigLength == k.sigLength && strncmp(o.sig, k.sig, k.sigLength) == 0;
        });
    }
}

// Fills the kRemembered slots in turn, overwriting the one written longest ago. The texts are kept
// as pointers, not copied, so they must stay in place until the slot is reused or forgotten.
void ConstantPoolIndex::remember(uint16_t exact) {
    const RefKeys k = keysOf(pool, pool[exact]);
    LastMethodref& l = last[nextRemembered];
    nextRemembered = (nextRemembered + 1) % kRemembered;
    l.index = exact;
    l.className = k.cls;
    l.methodName = k.name;
    l.sig = k.sig;
    l.sigLength = k.sigLength;
}

// Answers with the newest equal entry, since put replaced older ones.
uint16_t ConstantPoolIndex::findUtf8(const char* text) {
    if (!tables[kUtf8].built) build(kUtf8);
    return tables[kUtf8].find(hashText(text),
                              [&](uint16_t e) { return strcmp(pool[e].getUtf8(), text) == 0; });
}

uint16_t ConstantPoolIndex::findString(const char* text) {
    if (!tables[kString].built) build(kString);
    return tables[kString].find(hashText(text), [&](uint16_t e) {
        const char* t = pool[e].getUtf8();
        return t != nullptr && strcmp(t, text) == 0;
    });
}

uint16_t ConstantPoolIndex::findClass(const char* name) {
    if (!tables[kClass].built) build(kClass);
    return tables[kClass].find(hashText(name), [&](uint16_t e) {
        const char* t = pool[e].getClassName();
        return t != nullptr && strcmp(t, name) == 0;
    });
}

uint16_t ConstantPoolIndex::findInteger(uint32_t value) {
    if (!tables[kInteger].built) build(kInteger);
    return tables[kInteger].find(
        hashBytes(reinterpret_cast<const char*>(&value), sizeof value),
        [&](uint16_t e) { return static_cast<const JB_ConstantInteger&>(pool[e]).getValue() == value; });
}

// False means that the index cannot answer and the pool must be walked, not that nothing was
// found. True with exact set means that the whole reference exists, and the other fields are 0.
// True with exact 0 gives the parts that a new reference could share, 0 for a part that is absent.
bool ConstantPoolIndex::findMethodref(const char* className, const char* methodName, const char* sig,
                                      MethodrefMatch* out) {
    if (!tables[kRefExact].built) build(kRefExact);
    if (irregularMethodref) return false;
    // A question asked lately, with no Methodref added since.
    for (const LastMethodref& l : last) {
        // index is tested first because a slot with index 0 may hold no texts to compare.
        if (l.index != 0 && strcmp(l.methodName, methodName) == 0 && strcmp(l.className, className) == 0 &&
            strncmp(l.sig, sig, l.sigLength) == 0 && sig[l.sigLength] == '\0') {
            *out = MethodrefMatch{l.index, 0, 0, 0, 0};
            return true;
        }
    }
    const unsigned long sigLength = strlen(sig);
    const uint32_t sigHash = hashBytes(sig, sigLength);
    const uint32_t classHash = hashText(className);
    const uint32_t nameHash = hashText(methodName);
    *out = MethodrefMatch{0, 0, 0, 0, 0};
    // Must combine the hashes just as indexMethodref does, or equal keys would start at different
    // slots.
    out->exact = tables[kRefExact].find(hashNext(hashNext(classHash) ^ nameHash) ^ sigHash, [&](uint16_t e) {
        const RefKeys o = keysOf(pool, pool[e]);
        return o.keyed && strcmp(o.cls, className) == 0 && strcmp(o.name, methodName) == 0 && sameSig(o, sig);
    });
    if (out->exact != 0) {
        remember(out->exact);
        return true;
    }
    const uint16_t byClass = tables[kRefClass].find(classHash, [&](uint16_t e) {
        const char* c = pool[e].getClassName();
        return c != nullptr && strcmp(c, className) == 0;
    });
    // A Methodref of the same class but another method is enough to supply the class index.
    if (byClass != 0) out->classIndex = static_cast<const JB_ConstantRef&>(pool[byClass]).getClassIndex();
    const uint16_t bySig =
        tables[kRefSig].find(sigHash, [&](uint16_t e) { return sameSig(keysOf(pool, pool[e]), sig); });
    if (bySig != 0) out->descriptorIndex = keysOf(pool, pool[bySig]).descriptorIndex;
    const uint16_t byName = tables[kRefName].find(nameHash, [&](uint16_t e) {
        const char* n = pool[e].getName();
        return n != nullptr && strcmp(n, methodName) == 0;
    });
    if (byName != 0) out->nameIndex = keysOf(pool, pool[byName]).nameIndex;
    // A known name and a known descriptor need not come from the same Methodref, so the pair has
    // its own table: run()V and stop(I)V supply the name run and the descriptor (I)V, but no
    // run(I)V.
    const uint16_t byNameSig = tables[kRefNameSig].find(hashNext(nameHash) ^ sigHash, [&](uint16_t e) {
        const RefKeys o = keysOf(pool, pool[e]);
        return o.name != nullptr && strcmp(o.name, methodName) == 0 && sameSig(o, sig);
    });
    if (byNameSig != 0)
        out->nameAndTypeIndex = static_cast<const JB_ConstantRef&>(pool[byNameSig]).getNameAndTypeIndex();
    return true;
}
