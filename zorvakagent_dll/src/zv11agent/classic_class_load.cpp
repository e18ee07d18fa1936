// Class load on the classic VM: the class record with its methods, their line data and (when asked
// for) the field lists, built under named lock 0; event 0 goes out after the lock is released.
#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "classic_adapter.h"
#include "method_numbers.h"
#include "ut_error.h"
#include "zorvak_lock.h"
#include "zvtables.h"

namespace {

// Turns a class the VM reports into the agent's own record and tells the clients about it when it
// is new. AG11_ClassLoad looks the class up by the address of the VM's record; on a miss,
// buildClass gathers the name, fields and methods before the record enters the class table. Each
// method enters the method table as it is built and points back to its class. bindMethodNumbers
// comes last, because it takes the finished method array.
constexpr uint32_t kClassRecordMask = 0x158u;
constexpr uint32_t kFieldListMask = 0x210u;
constexpr uint16_t kStaticAccess = 0x0008u;
constexpr uint32_t kMaxLineSpan = 10000;

// "name", or "name (k+1)" when k classes already carry the name.
const char* displayName(const char* name) {
    // The count is taken for the converted name, while the numbered form is made from the VM's raw
    // name and then converted. With one class Foo already held, count is 1 and the next one
    // becomes "Foo (2)".
    const char* plain = AG_ZorvakClassName(name);
    int32_t count = getHashedClassesByNameCount(plain);
    if (count == 0) return plain;
    char numbered[1024];
    // snprintf returns the length it needed, so a result of 1024 or more means the text was cut;
    // the unnumbered name is used then.
    if (snprintf(numbered, sizeof numbered, "%s (%d)", name, count + 1) >=
        static_cast<int>(sizeof numbered)) {
        return plain;
    }
    return AG_ZorvakClassName(numbered);
}

void setLineData(AG_HashedMethod* record, const ClassicClass* klass, const ClassicMethod& method) {
    if (method.lineTable == nullptr || method.lineTableLength <= 0) return;
    uint32_t smallest = UINT32_MAX, largest = 0;
    for (int32_t i = 0; i < method.lineTableLength; i++) {
        uint32_t line = method.lineTable[i].line;
        if (line < smallest) smallest = line;
        if (line > largest) largest = line;
    }
    uint32_t span = largest - smallest + 1;
    // Caps the map's size: a span of 10000 still passes, 10001 does not, and the method then keeps
    // no line data at all.
    if (span > kMaxLineSpan) {
        fprintf(stderr, "Warning: method %s.%s%s spans too many lines,  unable to get line information\n",
                klass->name, method.name, method.signature);
        return;
    }
    record->lineCount = static_cast<int32_t>(span);
    record->firstLine = static_cast<int32_t>(smallest);
    if ((AG_GetInstrumentation() & ZVAPI_INSTR_LINES) == 0) return;
    // The zero fill matters, since a 0 byte stands for a line without code.
    auto* map = static_cast<uint8_t*>(calloc(span, 1));
    if (map == nullptr) MallocFailed(__FILE__, __LINE__);
    for (int32_t i = 0; i < method.lineTableLength; i++) map[method.lineTable[i].line - smallest] = 1;
    record->lineMap = map;
}

// Makes two passes with the same static test, first to size the list and then to fill it, so the
// tests must stay alike or n would run past the allocation. No matching field gives null and a
// count of 0.
ZVAPI_Field* fieldList(const ClassicClass* klass, bool statics, int32_t* count) {
    *count = 0;
    for (int32_t i = 0; i < klass->fieldCount; i++) {
        if (((klass->fields[i].access & kStaticAccess) != 0) == statics) (*count)++;
    }
    if (*count == 0) return nullptr;
    auto* list = static_cast<ZVAPI_Field*>(calloc(static_cast<size_t>(*count), sizeof(ZVAPI_Field)));
    if (list == nullptr) MallocFailed(__FILE__, __LINE__);
    int32_t n = 0;
    for (int32_t i = 0; i < klass->fieldCount; i++) {
        const ClassicField& f = klass->fields[i];
        if (((f.access & kStaticAccess) != 0) != statics) continue;
        // Name and descriptor are the VM's own pointers, not copies, and vmHandle is the address
        // of its field record; they last only as long as the VM keeps them.
        list[n].name = f.name;
        list[n].type =
            static_cast<uint8_t>(AG_SignatureToType(f.signature != nullptr ? f.signature[0] : '\0'));
        list[n].descriptor = f.signature;
        list[n].access = f.access;
        list[n].vmHandle = reinterpret_cast<uintptr_t>(&f);
        n++;
    }
    return list;
}

AG_HashedClass* buildClass(const ClassicClass* klass) {
    auto* record = new (std::nothrow) AG_HashedClass(reinterpret_cast<uintptr_t>(klass));
    if (record == nullptr) MallocFailed(__FILE__, __LINE__);
    record->classNumber = static_cast<int16_t>(AG_CreateClassID());
    // Chosen before AG11_ClassLoad adds this record to the table, so the class is not counted
    // among its own namesakes.
    record->name = displayName(klass->name);
    record->sourceName = hashString(klass->sourceName);
    record->access = klass->access;
    // A negative count is taken as 0, which also keeps it out of the calloc size below.
    record->methodCount = klass->methodCount > 0 ? klass->methodCount : 0;
    record->interfaceCount = klass->interfaceCount;
    if (AG_GetInstrumentation() & kFieldListMask) {
        record->statics = fieldList(klass, true, &record->staticCount);
        record->instances = fieldList(klass, false, &record->instanceCount);
    }
    if (record->methodCount == 0) return record;
    record->methods =
        static_cast<ZVAPI_Method**>(calloc(static_cast<size_t>(record->methodCount), sizeof(ZVAPI_Method*)));
    if (record->methods == nullptr) MallocFailed(__FILE__, __LINE__);
    for (int32_t i = 0; i < record->methodCount; i++) {
        const ClassicMethod& m = klass->methods[i];
        auto* method = new (std::nothrow) AG_HashedMethod(reinterpret_cast<uintptr_t>(&m));
        if (method == nullptr) MallocFailed(__FILE__, __LINE__);
        method->name = hashString(m.name);
        method->descriptor = hashString(m.signature);
        method->access = m.access;
        method->owner = clientPart(record);
        method->methodNumber = AG_CreateMethodID();
        setLineData(method, klass, m);
        AG_AddHashedMethod(method);
        record->methods[i] = clientPart(method);
    }
    return record;
}

}  // namespace

void AG11_ClassLoad(const ClassicClass* klass) {
    if (klass == nullptr || (AG_GetInstrumentation() & kClassRecordMask) == 0) return;
    AG_HashedClass* record = nullptr;
    {
        ZorvakLock lock;
        AG_HashedClass* known = AG_GetHashedClass(reinterpret_cast<uintptr_t>(klass));
        if (known != nullptr) {
            // A repeated report only resets the state: no second record is built and no event goes
            // out.
            known->state = 0;
            return;
        }
        record = buildClass(klass);
        AG_AddHashedClass(record);
        bindMethodNumbers(0, klass->name, record->methods, record->methodCount);
    }
    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_CLASS_LOAD;
    event.payload.classLoad.klass = clientPart(record);
    AG_DispatchEvent(&event);
}
