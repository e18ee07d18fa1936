// The error and warning registry: two lists of errorMsg records, newest first, records from entryHeap;
// one registry per thread.
#include "error_registry.h"

#include "FixedSizeHeap.h"
#include "JB_LinkList.h"
#include "recovery_point.h"
#include "thread_state.h"

namespace {

// The calling thread's registry.
kodex::PerThread<FixedSizeHeap*> entryHeap KODEX_THREAD_SLOT;
kodex::PerThread<JB_LinkList*> error_list KODEX_THREAD_SLOT;
kodex::PerThread<JB_LinkList*> warning_list KODEX_THREAD_SLOT;
// Stands for "nothing recorded"; its code 0 cannot clash with a record, since errors are negative
// and warnings positive.
const errorMsg kNoRecord = {0, nullptr};

// Keeps the msg pointer, not a copy of the text, so the text must outlive the record. Without a
// registry or memory the report is dropped silently.
void push(JB_LinkList* list, long code, char* msg) {
    FixedSizeHeap* heap = entryHeap;
    if (list == nullptr || heap == nullptr) return;  // torn down
    errorMsg* record = static_cast<errorMsg*>(heap->allocate());
    if (record == nullptr) return;
    record->err = code;
    record->msg = msg;
    list->prepend(record);
}

errorMsg newest(JB_LinkList* list) {
    const errorMsg* record = static_cast<const errorMsg*>(list->getHead());
    return record != nullptr ? *record : kNoRecord;
}

errorMsg pop(JB_LinkList* list) {
    errorMsg* record = static_cast<errorMsg*>(list->removeHead());
    if (record == nullptr) return kNoRecord;
    // Copied before the release because the heap threads its free list through the first word of a
    // freed element.
    errorMsg copy = *record;
    entryHeap->deallocate(record);
    return copy;
}

}  // namespace

void kodex::errorRegistryInit() {
    entryHeap = new FixedSizeHeap(sizeof(errorMsg), 10, 10);
    error_list = new JB_LinkList;
    warning_list = new JB_LinkList;
}

void kodex::errorRegistryFini() {
    // Deleting the lists does not release the records they point to; that storage goes with the
    // buffers of entryHeap.
    delete error_list;
    delete warning_list;
    delete entryHeap;
    error_list = nullptr;
    warning_list = nullptr;
    entryHeap = nullptr;
}

// Empties both lists through pop(), so the records return to entryHeap for reuse while the
// registry itself stays up.
void kodex::dropThreadRecords(ThreadState*) {
    while (HasError()) pop(error_list);
    while (HasWarning()) pop(warning_list);
}

extern "C" void SignalError(long err, char* msg) {
    // Zero is refused here and in SignalWarning(), so a code's sign tells which list it belongs
    // to.
    JB_CHECK_RETURN(err < 0, );
    push(error_list, err, msg);
}

extern "C" void SignalWarning(long warnno, char* msg) {
    JB_CHECK_RETURN(warnno > 0, );
    push(warning_list, warnno, msg);
}

extern "C" int HasError(void) {
    return error_list != nullptr && error_list->getCount() != 0;
}
extern "C" int HasWarning(void) {
    return warning_list != nullptr && warning_list->getCount() != 0;
}

extern "C" errorMsg JB_GetLastError(void) {
    // HasError() is also false when the list is null, so newest() is reached only with a live,
    // non-empty list.
    JB_CHECK_RETURN(HasError(), kNoRecord);
    return newest(error_list);
}

extern "C" errorMsg JB_GetLastWarning(void) {
    JB_CHECK_RETURN(HasWarning(), kNoRecord);
    return newest(warning_list);
}

// Removes the record it returns, whereas JB_GetLastError() leaves it in place: after -1 and then
// -2 are signalled, successive calls give -2, then -1.
extern "C" errorMsg JB_ClearLastError(void) {
    JB_CHECK_RETURN(HasError(), kNoRecord);
    return pop(error_list);
}

extern "C" errorMsg JB_ClearLastWarning(void) {
    JB_CHECK_RETURN(HasWarning(), kNoRecord);
    return pop(warning_list);
}

// Walks from the newest error to the oldest. The list owns the enumeration, so callers must not
// delete it, and they get null when the thread has no registry.
JB_LinkList::Enumeration* JB_GetError() {
    return error_list != nullptr ? error_list->getEnumeration() : nullptr;
}
JB_LinkList::Enumeration* JB_GetWarning() {
    return warning_list != nullptr ? warning_list->getEnumeration() : nullptr;
}
