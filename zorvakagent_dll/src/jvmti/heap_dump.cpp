/*
 * Serialises the heap in up to three passes that share one walk state: tag the loaded classes,
 * write a record per object, then write a record per reference. The order matters, because object
 * records name classes by tags set in the first pass, and reference records reuse the tags given
 * in the second. On failure the output may already hold records from the part that ran.
 */
#include "heap_dump.h"

#include "dump_bytes.h"
#include "jvmti_provider.h"

namespace {

struct HeapWalk {
    JvmtiProvider* provider;
    DumpBytes bytes;
};

// Heap callbacks may not call JNI or JVMTI; they only tag and append.
jint JNICALL OnObject(jlong class_tag, jlong size, jlong* tag_ptr, jint, void* user_data) {
    auto* walk = static_cast<HeapWalk*>(user_data);
    if (*tag_ptr == 0) *tag_ptr = walk->provider->newTag();
    walk->bytes.put1(JVMPI_HEAP_OBJECT);
    walk->bytes.put8(static_cast<uint64_t>(*tag_ptr));
    // Zero when the object's class carries no tag.
    walk->bytes.put8(static_cast<uint64_t>(class_tag));
    walk->bytes.put8(static_cast<uint64_t>(size));
    return JVMTI_VISIT_OBJECTS;
}

jint JNICALL OnReference(jvmtiHeapReferenceKind, const jvmtiHeapReferenceInfo*, jlong, jlong, jlong,
                         jlong* tag_ptr, jlong* referrer_tag_ptr, jint, void* user_data) {
    auto* walk = static_cast<HeapWalk*>(user_data);
    if (*tag_ptr == 0) *tag_ptr = walk->provider->newTag();  // made after the object pass
    walk->bytes.put1(JVMPI_HEAP_REFERENCE);
    // JVMTI passes no referrer tag for a reference from a heap root, so such a record has referrer
    // 0.
    walk->bytes.put8(referrer_tag_ptr == nullptr ? 0 : static_cast<uint64_t>(*referrer_tag_ptr));
    walk->bytes.put8(static_cast<uint64_t>(*tag_ptr));
    // This return value also makes FollowReferences go on into the object's own references.
    return JVMTI_VISIT_OBJECTS;
}

// Object records name their class by its tag, which the callbacks cannot assign.
void TagClasses(JvmtiProvider* provider, JNIEnv* jni) {
    jint count = 0;
    jclass* classes = nullptr;
    // GetLoadedClasses returns one local reference per class; the frame lets them all be dropped
    // at once.
    if (jni->PushLocalFrame(16) != JNI_OK) return;
    if (provider->jvmti()->GetLoadedClasses(&count, &classes) == JVMTI_ERROR_NONE) {
        jni->EnsureLocalCapacity(count + 16);
        // The returned id is not needed: the call is made for the tag it puts on the class.
        for (jint i = 0; i < count; ++i) provider->idOf(classes[i]);
        provider->jvmti()->Deallocate(reinterpret_cast<unsigned char*>(classes));
    }
    jni->PopLocalFrame(nullptr);
}

}  // namespace

bool WriteHeapDump(JvmtiProvider* provider, JNIEnv* jni, jint level, std::vector<unsigned char>* out) {
    TagClasses(provider, jni);
    HeapWalk walk{provider, DumpBytes(out)};
    jvmtiHeapCallbacks objects{};
    objects.heap_iteration_callback = OnObject;
    if (provider->jvmti()->IterateThroughHeap(0, nullptr, &objects, &walk) != JVMTI_ERROR_NONE) return false;
    if (level == JVMPI_DUMP_LEVEL_0) return true;
    jvmtiHeapCallbacks references{};
    references.heap_reference_callback = OnReference;
    return provider->jvmti()->FollowReferences(0, nullptr, nullptr, &references, &walk) == JVMTI_ERROR_NONE;
}
