// The agent's identity tables and its class and method numbers. Writers hold named lock 0; the walks
// by number or name are run under it when other threads may insert.
#include <cstring>

#include "zvtables.h"

namespace {

// Prime chain counts keep chains short without resizing; the tables never grow.
constexpr uint32_t kMethodChains = 40009;
constexpr uint32_t kClassChains = 5003;
constexpr uint32_t kThreadChains = 103;
constexpr uint32_t kStringChains = 5003;
constexpr uint32_t kFieldChains = 5003;
constexpr uint32_t kStringEntrySize = 4;
constexpr uint32_t kFieldEntrySize = 16;

// The agent's own numbers; atomic increments, so callers need no lock for them.
int32_t methodid = 1;
int32_t classid = 1;

// Full walk of a table for the first record the predicate accepts.
template <typename Record, typename Pred>
Record* findInWalk(hash_t* table, Pred accept) {
    AG_Iterator it;
    for (bool more = table->start(&it); more; more = table->advance(&it)) {
        auto* record = static_cast<Record*>(it.current->content);
        if (accept(record)) return record;
    }
    return nullptr;
}

}  // namespace

// Created by the library's static initialiser, before the VM calls any entry.
hash_t* methodTable = new hash_t(kMethodChains, sizeof(ZVAPI_Method));
hash_t* classTable = new hash_t(kClassChains, sizeof(ZVAPI_Class));
hash_t* threadTable = new hash_t(kThreadChains, sizeof(ZVAPI_Thread));
hash_t* stringTable = new hash_t(kStringChains, kStringEntrySize);
hash_t* fieldTable = new hash_t(kFieldChains, kFieldEntrySize);

extern "C" {

AG_HashedThread* AG_AddHashedThread(AG_HashedThread* r) {
    return threadTable->add(r) ? r : nullptr;
}
AG_HashedClass* AG_AddHashedClass(AG_HashedClass* r) {
    return classTable->add(r) ? r : nullptr;
}
AG_HashedMethod* AG_AddHashedMethod(AG_HashedMethod* r) {
    return methodTable->add(r) ? r : nullptr;
}
content_t* AG_AddHashedField(content_t* r) {
    return fieldTable->add(r);
}

AG_HashedThread* AG_GetHashedThread(uintptr_t key) {
    return static_cast<AG_HashedThread*>(threadTable->lookup(key));
}
AG_HashedClass* AG_GetHashedClass(uintptr_t key) {
    return static_cast<AG_HashedClass*>(classTable->lookup(key));
}
AG_HashedMethod* AG_GetHashedMethod(uintptr_t key) {
    return static_cast<AG_HashedMethod*>(methodTable->lookup(key));
}
content_t* AG_GetHashedField(uintptr_t key) {
    return fieldTable->lookup(key);
}

content_t* lookup(hash_t* table, uintptr_t key) {
    return table == nullptr ? nullptr : table->lookup(key);
}

AG_HashedThread* AG_RemoveHashedThread(uintptr_t key) {
    return static_cast<AG_HashedThread*>(threadTable->remove(key));
}
AG_HashedClass* AG_RemoveHashedClass(uintptr_t key) {
    return static_cast<AG_HashedClass*>(classTable->remove(key));
}
AG_HashedMethod* AG_RemoveHashedMethod(uintptr_t key) {
    return static_cast<AG_HashedMethod*>(methodTable->remove(key));
}

// Only class objects are tracked by identifier, so only they are re-keyed; arenas play no part.
int32_t AG_MoveObject(uintptr_t oldId, int32_t, uintptr_t newId, int32_t) {
    return classTable->move(oldId, newId);
}

AG_HashedThread* AG_GetHashedThreadByID(UT_ThreadId nativeThread) {
    return findInWalk<AG_HashedThread>(threadTable,
                                       [&](AG_HashedThread* t) { return t->nativeThread == nativeThread; });
}

// Class numbers are 16-bit: bits above them in the argument do not take part.
AG_HashedClass* AG_GetHashedClassByID(int32_t classNumber) {
    auto wanted = static_cast<int16_t>(classNumber);
    return findInWalk<AG_HashedClass>(classTable,
                                      [&](AG_HashedClass* c) { return c->classNumber == wanted; });
}

AG_HashedMethod* AG_GetHashedMethodByID(int32_t methodNumber) {
    return findInWalk<AG_HashedMethod>(methodTable,
                                       [&](AG_HashedMethod* m) { return m->methodNumber == methodNumber; });
}

int32_t getHashedClassesByNameCount(const char* name) {
    if (name == nullptr) return 0;
    int32_t n = 0;
    AG_Iterator it;
    for (bool more = classTable->start(&it); more; more = classTable->advance(&it)) {
        auto* c = static_cast<AG_HashedClass*>(it.current->content);
        if (c->name != nullptr && std::strcmp(c->name, name) == 0) ++n;
    }
    return n;
}

int32_t AG_CreateMethodID(void) {
    return __atomic_fetch_add(&methodid, 1, __ATOMIC_RELAXED);
}
int32_t AG_CreateClassID(void) {
    return __atomic_fetch_add(&classid, 1, __ATOMIC_RELAXED);
}
int32_t AG_GetClassID(void) {
    return __atomic_load_n(&classid, __ATOMIC_RELAXED);
}

}  // extern "C"
