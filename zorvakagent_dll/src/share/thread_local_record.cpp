#include "thread_local_record.h"

#include <cstdlib>

#include "ut_error.h"

namespace {

// One allocation per thread: the record with its client words behind it. Records are never freed
// (a suspension may name the record of a thread that has ended), so all of them stay on one list.
struct RecordWithWords {
    ZVAPI_Thread_Local record;
    int32_t words[ZVAPI_MAX_CLIENTS];
    RecordWithWords* older;
};

RecordWithWords* allRecords = nullptr;  // pushed with compare-and-swap, never popped

void keep(RecordWithWords* block) {
    block->older = __atomic_load_n(&allRecords, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&allRecords, &block->older, block, true, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED)) {
    }
}

bool validClient(int32_t client) {
    return client >= 0 && client < ZVAPI_MAX_CLIENTS;
}

}  // namespace

ZVAPI_Thread_Local* newestThreadRecord() {
    RecordWithWords* newest = __atomic_load_n(&allRecords, __ATOMIC_ACQUIRE);
    return newest != nullptr ? &newest->record : nullptr;
}

// The record is the first member of its block.
ZVAPI_Thread_Local* olderThreadRecord(ZVAPI_Thread_Local* record) {
    RecordWithWords* older = reinterpret_cast<RecordWithWords*>(record)->older;
    return older != nullptr ? &older->record : nullptr;
}

extern "C" {

ZVAPI_Thread_Local* createThreadLocal(void) {
    auto* block = static_cast<RecordWithWords*>(std::calloc(1, sizeof(RecordWithWords)));
    if (block == nullptr) MallocFailed(__FILE__, __LINE__);
    block->record.clientWords = block->words;
    keep(block);
    UT_SetThreadLocalStorage(&block->record);
    return &block->record;
}

ZVAPI_Thread_Local* AG_GetThreadLocalStorage(void) {
    return currentThreadLocal();
}

// A client number outside the table's rows is ignored rather than written past the words.
void AG_SetClientThreadLocal(int32_t client, int32_t value) {
    if (validClient(client)) currentThreadLocal()->clientWords[client] = value;
}

int32_t AG_GetClientThreadLocal(int32_t client) {
    return validClient(client) ? currentThreadLocal()->clientWords[client] : 0;
}

}  // extern "C"
