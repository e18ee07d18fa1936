// Class load from the profiler interface: the class record with its methods (and field lists when
// asked for), merged with the cached record a client left in the class-load hook. All table work runs
// under named lock 0; the event goes out after it is released. Records are never freed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cached_class_list.h"
#include "holder_setup.h"
#include "jvmpi_adapter.h"
#include "method_numbers.h"
#include "zorvak_lock.h"
#include "zvtables.h"

namespace {

constexpr uint32_t kCachedRecordMask = 0x182u;
constexpr uint32_t kFieldListMask = 0x210u;
constexpr uint16_t kStaticAccess = 0x0008u;

// "name", or "name (k+1)" when k classes already carry it. Later duplicates skip the numbers already
// given out, so no two classes share a display name.
const char* displayName(const char* name) {
    const char* plain = AG_ZorvakClassName(name);
    int32_t count = getHashedClassesByNameCount(plain);
    if (count == 0) return plain;
    size_t capacity = std::strlen(name) + 16;
    char* numbered = static_cast<char*>(std::malloc(capacity));
    if (numbered == nullptr) return plain;
    const char* result = plain;
    for (int32_t k = count; k < INT32_MAX; ++k) {
        std::snprintf(numbered, capacity, "%s (%d)", name, k + 1);
        result = AG_ZorvakClassName(numbered);
        if (getHashedClassesByNameCount(result) == 0) break;
    }
    std::free(numbered);
    return result;
}

// The cached entry for method i: the one at the same position when it matches, else the first match.
ZVAPI_CachedMethod* cachedMethod(ZVAPI_CachedClass* cached, int32_t i, const JVMPI_Method& method) {
    if (cached == nullptr) return nullptr;
    auto matches = [&](const ZVAPI_CachedMethod& entry) {
        return entry.name != nullptr && entry.descriptor != nullptr && method.method_name != nullptr &&
               method.method_signature != nullptr && std::strcmp(entry.name, method.method_name) == 0 &&
               std::strcmp(entry.descriptor, method.method_signature) == 0;
    };
    if (i < cached->methodCount && matches(cached->methods[i])) return &cached->methods[i];
    for (int32_t j = 0; j < cached->methodCount; ++j) {
        if (matches(cached->methods[j])) return &cached->methods[j];
    }
    return nullptr;
}

AG_HashedMethod* makeMethod(const JVMPI_Method& method, AG_HashedClass* owner, ZVAPI_CachedMethod* entry) {
    auto* record = new (std::nothrow) AG_HashedMethod(reinterpret_cast<uintptr_t>(method.method_id));
    if (record == nullptr) return nullptr;
    record->name = hashString(method.method_name);
    record->descriptor = hashString(method.method_signature);
    record->owner = clientPart(owner);
    record->methodNumber = AG_CreateMethodID();
    if (method.start_lineno > 0) {
        record->firstLine = method.start_lineno;
        record->lineCount = method.end_lineno - method.start_lineno + 1;
    }
    if (entry != nullptr) {
        // Taken: the texts go now, so a name matches no second method.
        std::free(entry->name);
        std::free(entry->descriptor);
        entry->name = entry->descriptor = nullptr;
        record->access = entry->access;
        if (entry->lineCount != 0) {
            record->firstLine = entry->firstLine;
            record->lineCount = entry->lineCount;
            record->lineMap = entry->lineMap;
        } else {
            record->access = 0;
        }
    }
    return record;
}

ZVAPI_Field* makeFields(int32_t count, const JVMPI_Field* fields) {
    if (count <= 0 || fields == nullptr) return nullptr;
    auto* list = static_cast<ZVAPI_Field*>(std::calloc(static_cast<size_t>(count), sizeof(ZVAPI_Field)));
    if (list == nullptr) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        list[i].name = hashString(fields[i].field_name);
        list[i].descriptor = hashString(fields[i].field_signature);
        const char* d = fields[i].field_signature;
        list[i].type = static_cast<uint8_t>(AG_SignatureToType(d != nullptr ? d[0] : '\0'));
        list[i].access = 0;
        list[i].vmHandle = UINTPTR_MAX;
    }
    return list;
}

// The cached field flags in class-file order: each goes to the next static or instance entry.
void applyFieldFlags(AG_HashedClass* record, const ZVAPI_CachedClass* cached) {
    if (cached == nullptr || cached->fieldFlags == nullptr) return;
    int32_t nextStatic = 0, nextInstance = 0;
    for (int32_t i = 0; i < cached->fieldFlagCount; ++i) {
        uint16_t flags = cached->fieldFlags[i];
        if (flags & kStaticAccess) {
            if (nextStatic < record->staticCount) record->statics[nextStatic++].access = flags;
        } else if (nextInstance < record->instanceCount) {
            record->instances[nextInstance++].access = flags;
        }
    }
}

AG_HashedClass* buildClass(const JVMPI_Event* event) {
    const auto& load = event->u.class_load;
    auto* record = new (std::nothrow) AG_HashedClass(reinterpret_cast<uintptr_t>(load.class_id));
    if (record == nullptr) return nullptr;
    record->classNumber = static_cast<int16_t>(AG_CreateClassID());
    record->name = displayName(load.class_name);
    record->sourceName = hashString(load.source_name);
    record->interfaceCount = static_cast<uint16_t>(load.num_interfaces);
    const bool holder = lineExecuteId.load(std::memory_order_relaxed) == 0 && record->name != nullptr &&
                        std::strcmp(record->name, holderClassName()) == 0;

    const uint32_t flags = AG_GetInstrumentation();
    ZVAPI_CachedClass* cached =
        (flags & kCachedRecordMask) ? findAndRemoveCachedClass(load.class_name) : nullptr;
    if (cached != nullptr) record->access = cached->access;

    const int32_t count = load.methods != nullptr && load.num_methods > 0 ? load.num_methods : 0;
    record->methods =
        count > 0
            ? static_cast<ZVAPI_Method**>(std::calloc(static_cast<size_t>(count), sizeof(ZVAPI_Method*)))
            : nullptr;
    for (int32_t i = 0; record->methods != nullptr && i < count; ++i) {
        const JVMPI_Method& method = load.methods[i];
        AG_HashedMethod* m = makeMethod(method, record, cachedMethod(cached, i, method));
        if (m == nullptr) break;
        AG_AddHashedMethod(m);
        record->methods[record->methodCount++] = clientPart(m);
        if (holder && method.method_name != nullptr && std::strcmp(method.method_name, "lineExecute") == 0)
            lineExecuteId.store(reinterpret_cast<uintptr_t>(method.method_id), std::memory_order_relaxed);
    }

    if (flags & kFieldListMask) {
        record->statics = makeFields(load.num_static_fields, load.statics);
        record->staticCount = record->statics != nullptr ? load.num_static_fields : 0;
        record->instances = makeFields(load.num_instance_fields, load.instances);
        record->instanceCount = record->instances != nullptr ? load.num_instance_fields : 0;
        applyFieldFlags(record, cached);
    }
    AG_AddHashedClass(record);
    releaseCachedClass(cached);
    return record;
}

}  // namespace

void classLoadEvent(JVMPI_Event* event, ZVAPI_Thread_Local* self) {
    AG_HashedClass* record;
    {
        ZorvakLock hold;
        record = buildClass(event);
        // From here on the numbered natives of the class's rewritten code name its methods.
        if (record != nullptr)
            bindMethodNumbers(reinterpret_cast<uintptr_t>(event->u.class_load.loader_id),
                              event->u.class_load.class_name, record->methods, record->methodCount);
    }
    if (record == nullptr) return;
    ZVAPI_Event loaded{};
    loaded.id = ZVAPI_EVENT_CLASS_LOAD;
    loaded.threadLocal = self;
    loaded.payload.classLoad.klass = clientPart(record);
    dispatchEvent(&loaded, true);
}
