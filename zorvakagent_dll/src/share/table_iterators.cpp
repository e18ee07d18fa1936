// Client walks over the method, class and thread tables. An iterator is one heap block, so a client
// that stops early releases it with free(). Callers hold named lock 0 while others may insert.
#include <cstdlib>

#include "ut_error.h"
#include "zvtables.h"

namespace {

template <typename Record>
void* itemAt(const AG_Iterator& position) {
    return clientPart(static_cast<Record*>(position.current->content));
}

template <typename Record>
ZVAPI_Iterator* walk(hash_t* table, ZVAPI_Iterator* it) {
    if (it == nullptr) {
        AG_Iterator position;
        if (!table->start(&position)) return nullptr;
        it = static_cast<ZVAPI_Iterator*>(std::malloc(sizeof(ZVAPI_Iterator)));
        if (it == nullptr) MallocFailed(__FILE__, __LINE__);
        it->position = position;
        it->item = itemAt<Record>(position);
        return it;
    }
    if (!table->advance(&it->position)) {
        std::free(it);
        return nullptr;
    }
    it->item = itemAt<Record>(it->position);
    return it;
}

}  // namespace

extern "C" {

ZVAPI_Iterator* AG_GetMethods(ZVAPI_Iterator* it) {
    return walk<AG_HashedMethod>(methodTable, it);
}
ZVAPI_Iterator* AG_GetClasses(ZVAPI_Iterator* it) {
    return walk<AG_HashedClass>(classTable, it);
}
ZVAPI_Iterator* AG_GetThreads(ZVAPI_Iterator* it) {
    return walk<AG_HashedThread>(threadTable, it);
}

}  // extern "C"
