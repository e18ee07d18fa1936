// Thread start and end on the classic VM: the thread records, keyed by the JNI environment embedded in
// the thread's execution environment. Table work under named lock 0; events go out after it.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "classic_adapter.h"
#include "thread_local_record.h"
#include "ut_error.h"
#include "zorvak_lock.h"
#include "zvtables.h"

namespace {

// Keeps one record per running thread and reports its start and end. AG11_ThreadStart builds and
// names the record, adds it to the table and then sends the event; AG11_ThreadEnd finds it again
// by key, sends the event and only then removes it. The key is the address of the JNI environment
// inside the execution environment, so the VM must pass that same address at the end. Start looks
// for duplicates by native thread id instead.
constexpr int32_t kMaxNameLength = 79;
constexpr const char* kUnknownThread = "Unknown Thread";

bool mainNameGiven = false;  // guarded by named lock 0

// Gives each record heap text of its own, whether the source is a literal or a stack buffer.
char* copyText(const char* text) {
    char* copy = strdup(text);
    if (copy == nullptr) MallocFailed(__FILE__, __LINE__);
    return copy;
}

// A Java char[] as 8-bit text: the low byte of each character, up to the first zero character.
char* copyChars(const ClassicCharArray* array) {
    char buffer[kMaxNameLength + 1];
    int32_t n = 0;
    if (array->chars != nullptr) {
        // Stopping at 79 leaves room for the terminator in the 80-byte buffer. The mask keeps only
        // the low byte: 0x0142 becomes 0x42, the letter B.
        while (n < array->length && n < kMaxNameLength && array->chars[n] != 0) {
            buffer[n] = static_cast<char>(array->chars[n] & 0xFF);
            n++;
        }
    }
    buffer[n] = '\0';
    return copyText(buffer);
}

// Fills in all three names whatever is missing: each link from thread to object, group and parent
// may be null, and a fixed text stands in for what can't be read. A thread flagged as main gets
// fixed names without a look at its object.
void nameThread(AG_HashedThread* record, const ClassicThread* thread, bool isMain) {
    if (isMain) {
        record->name = copyText("Main");
        record->groupName = copyText("Whatever");
        record->parentName = copyText("Nada");
        return;
    }
    const ClassicThreadObject* object = thread != nullptr ? thread->javaThread : nullptr;
    if (object != nullptr && object->name != nullptr) {
        record->name = copyChars(object->name);
    } else if (!mainNameGiven) {
        // The VM's first unnamed thread is its main thread.
        mainNameGiven = true;
        record->name = copyText("main");
    } else {
        record->name = copyText(kUnknownThread);
    }
    const ClassicThreadGroup* group = object != nullptr ? object->group : nullptr;
    record->groupName =
        group != nullptr && group->name != nullptr ? copyChars(group->name) : copyText("No group name");
    const ClassicThreadGroup* parent = group != nullptr ? group->parent : nullptr;
    record->parentName =
        parent != nullptr && parent->name != nullptr ? copyChars(parent->name) : copyText("No parent name");
}

void deliverThreadEvent(int32_t id, AG_HashedThread* record) {
    ZVAPI_Event event = {};
    event.id = id;
    event.payload.threadStart.thread = clientPart(record);
    AG_DispatchEvent(&event);
}

}  // namespace

void AG11_ThreadStart(const ClassicThread* thread, int32_t isMain) {
    UT_ThreadId system = thread != nullptr ? thread->systemThread : 0;
    // When the VM gives no id, the caller's own id is recorded as the native thread, while
    // suspendHandle keeps the 0.
    UT_ThreadId native = system != 0 ? system : UT_CurrentThread();
    AG_HashedThread* record = nullptr;
    {
        ZorvakLock lock;
        // A thread already in the table gets neither a second record nor a second start event.
        if (AG_GetHashedThreadByID(native) != nullptr) return;
        // The service table is null until AG11_Initialize, and its slot may be empty; the record's
        // key and thread object are then 0.
        ClassicExecEnv* ee = jdk11_interface != nullptr && jdk11_interface->currentExecEnv != nullptr
                                 ? jdk11_interface->currentExecEnv()
                                 : nullptr;
        record =
            new (std::nothrow) AG_HashedThread(ee != nullptr ? reinterpret_cast<uintptr_t>(&ee->jniEnv) : 0);
        if (record == nullptr) MallocFailed(__FILE__, __LINE__);
        record->threadObject = ee != nullptr ? ee->threadObject : 0;
        record->nativeThread = native;
        record->suspendHandle = system;
        record->known = 1;
        currentThreadLocal()->announced = 1;
        // Named before it is added, so others who take the lock find a complete record.
        nameThread(record, thread, isMain != 0);
        AG_AddHashedThread(record);
    }
    deliverThreadEvent(ZVAPI_EVENT_THREAD_START, record);
}

void AG11_ThreadEnd(uintptr_t key) {
    AG_HashedThread* record = nullptr;
    {
        ZorvakLock lock;
        record = AG_GetHashedThread(key);
    }
    // An unknown key ends here, with no event and nothing to remove.
    if (record == nullptr) return;
    deliverThreadEvent(ZVAPI_EVENT_THREAD_END, record);
    // The lock is taken afresh for the removal alone. The event points into the record, so it has
    // to stay in the table until the delivery has returned.
    ZorvakLock lock;
    AG_RemoveHashedThread(key);
}
