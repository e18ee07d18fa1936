// The natives of com/vdx/zorvak/profiler/heapmodel/HMHeapDump: queries over the heap snapshot that
// resetFileInfo selected, answered from the mapped sections and copied into new Java arrays. An index
// that leads outside its section gives null (arrays), -1 (single words) or an error text; nothing is
// read outside a section. Field identifiers are looked up once; unguarded, one thread.
#include <jni.h>

#include <vector>

#include "call_boundary.h"
#include "dominator.h"
#include "heap_checkpoints.h"
#include "heap_fields.h"
#include "heap_snapshot_index.h"
#include "heap_tables.h"
#include "jni_text.h"

using namespace zvnative;

namespace {

// The order matters: resetFileInfo stores the value of the field at subscript s as the reference
// of section s, so a name moved here would feed another section.
const char* const kReferenceFields[kHeapSectionCount] = {
    "object_data",       "info_data",         "instance_seq_data",   "reference_seq_data",
    "referrer_seq_data", "stack_trace_data",  "frame_seq_data",      "frame_data",
    "field_data",        "field_symbol_data", "heap_checkpoint_data"};

jfieldID referenceFieldIds[kHeapSectionCount];
// Doubles as the sign that all the identifiers are ready, which is why lookUpHeapFields sets it
// last.
jfieldID elementCountField = nullptr;

// Resolves the Java field identifiers on the first successful call and returns at once on later
// ones. On failure the JNI lookup has left a Java exception pending, so the caller must return
// without further JNI work.
bool lookUpHeapFields(JNIEnv* env, jobject self) {
    if (elementCountField != nullptr) return true;
    jclass dump = env->GetObjectClass(self);
    for (int s = 0; s < kHeapSectionCount; ++s) {
        referenceFieldIds[s] = env->GetFieldID(dump, kReferenceFields[s], "I");
        if (referenceFieldIds[s] == nullptr) return false;
    }
    jfieldID count = env->GetFieldID(dump, "nbr_elements_object_table", "I");
    env->DeleteLocalRef(dump);
    if (count == nullptr) return false;
    // Stored only after every other lookup has succeeded. Set any earlier, a failed lookup would
    // look complete to the next call, which would then use null identifiers.
    elementCountField = count;
    return true;
}

// Copies the values into a new Java array. A count of 0 gives an empty array, not null; null means
// that the count does not fit a jsize or that the allocation failed, in which case an exception is
// pending.
jintArray intArray(JNIEnv* env, const int32_t* values, size_t count) {
    if (count > size_t(INT32_MAX)) return nullptr;
    jintArray array = env->NewIntArray(jsize(count));
    if (array != nullptr && count > 0) env->SetIntArrayRegion(array, 0, jsize(count), values);
    return array;
}

// The words first .. first + count - 1 of a section, which the caller has checked.
jintArray wordArray(JNIEnv* env, const WordSection& section, size_t first, size_t count) {
    // The words are gathered in a buffer first, so that one SetIntArrayRegion call hands them all
    // to Java.
    std::vector<int32_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = int32_t(section.word(first + i));
    return intArray(env, words.data(), count);
}

// Copies one whole element of a section whose elements have a fixed number of words. An index
// outside gives null with no error text.
jintArray elementArray(JNIEnv* env, HeapSection s, jint index, uint32_t words) {
    HeapTables tables = HeapTables::current();
    size_t first;
    if (!tables.elementAt(s, index, words, &first)) return nullptr;
    return wordArray(env, tables.section(s), first, words);
}

jint sequenceWord(HeapSection s, jint start, jint position) {
    uint32_t value;
    return HeapTables::current().section(s).at(start, position, &value) ? jint(value) : -1;
}

// Treats the info section as a sequence starting at 0, so that a section too short for word w
// gives -1 through the same check as the sequences.
jint infoWord(uint32_t w) {
    uint32_t value;
    return HeapTables::current().section(kInfoSection).at(0, w, &value) ? jint(value) : -1;
}

// Two arrays side by side: the firsts and the seconds of count pairs from word first.
jobjectArray pairArrays(JNIEnv* env, const WordSection& section, const CheckpointPairs& pairs) {
    // Splits the interleaved pairs: the words 5, 80, 6, 90 become firsts 5, 6 and seconds 80, 90.
    // The caller must have had the range confirmed by checkpointPairs, as the reads here are not
    // checked again.
    std::vector<int32_t> firsts(pairs.count), seconds(pairs.count);
    for (size_t i = 0; i < pairs.count; ++i) {
        firsts[i] = int32_t(section.word(pairs.first + 2 * i));
        seconds[i] = int32_t(section.word(pairs.first + 2 * i + 1));
    }
    jclass intArrayClass = env->FindClass("[I");
    if (intArrayClass == nullptr) return nullptr;
    jobjectArray both = env->NewObjectArray(2, intArrayClass, nullptr);
    env->DeleteLocalRef(intArrayClass);
    if (both == nullptr) return nullptr;
    for (int half = 0; half < 2; ++half) {
        const std::vector<int32_t>& values = half == 0 ? firsts : seconds;
        jintArray array = intArray(env, values.data(), values.size());
        // Returning here leaves the exception of the failed allocation pending for Java. The local
        // reference to the outer array is released by the VM when the native returns.
        if (array == nullptr) return nullptr;
        env->SetObjectArrayElement(both, half, array);
        env->DeleteLocalRef(array);
    }
    return both;
}

jobjectArray checkpointPairArrays(JNIEnv* env, int block) {
    HeapTables tables = HeapTables::current();
    CheckpointPairs pairs;
    // No error text is reported for a missing or cut-off block; Java just sees null.
    if (!checkpointPairs(tables.section(kHeapCheckpointSection), block, &pairs)) return nullptr;
    return pairArrays(env, tables.section(kHeapCheckpointSection), pairs);
}

// Two string arrays side by side: the fields' names and their types.
jobjectArray fieldArrays(JNIEnv* env, const std::vector<FieldSymbol>& fields) {
    jclass stringClass = env->FindClass("java/lang/String");
    jclass stringArrayClass = env->FindClass("[Ljava/lang/String;");
    if (stringClass == nullptr || stringArrayClass == nullptr) return nullptr;
    jobjectArray both = env->NewObjectArray(2, stringArrayClass, nullptr);
    env->DeleteLocalRef(stringArrayClass);
    if (both == nullptr) return nullptr;
    for (int half = 0; half < 2; ++half) {
        // Each half has one slot per field, so the name at subscript i in the first array belongs
        // to the type at subscript i in the second.
        jobjectArray texts = env->NewObjectArray(jsize(fields.size()), stringClass, nullptr);
        if (texts == nullptr) return nullptr;
        for (size_t i = 0; i < fields.size(); ++i) {
            const FieldSymbol& f = fields[i];
            jstring text =
                half == 0 ? javaString(env, f.name, f.nameLength) : javaString(env, f.type, f.typeLength);
            if (text == nullptr) return nullptr;
            env->SetObjectArrayElement(texts, jsize(i), text);
            // Released inside the loop because a class may have far more fields than the 16 local
            // references that JNI guarantees a native method.
            env->DeleteLocalRef(text);
        }
        env->SetObjectArrayElement(both, half, texts);
        env->DeleteLocalRef(texts);
    }
    env->DeleteLocalRef(stringClass);
    return both;
}

enum class FieldKind { kStatic, kDirect, kAll };

// Collects the symbols of the static fields, of the class's own instance fields, or of the
// instance fields of the whole superclass chain. A class index without a field-table element gives
// null quietly, while damaged chains or symbols are also reported as heap faults.
jobjectArray fieldInfo(JNIEnv* env, jint classIndex, FieldKind kind) {
    HeapTables tables = HeapTables::current();
    HeapFields fields(tables);
    uint32_t element;
    if (!fields.elementOf(classIndex, &element)) return nullptr;
    // The chain starts as just the class itself, which is all that kStatic and kDirect need. For
    // kAll superclassChain clears it and fills it again, so the class is not listed twice.
    std::vector<uint32_t> chain{element};
    if (kind == FieldKind::kAll && !fields.superclassChain(element, &chain)) {
        reportHeapFault("Superclass chain of class %d leaves the field table or loops", int(classIndex));
        return nullptr;
    }
    std::vector<FieldSymbol> symbols;
    // The chain runs from the class upwards, so its own fields come first and those of its
    // superclasses follow. Symbols pile up in one vector, and a single bad run drops the whole
    // answer.
    for (uint32_t e : chain) {
        FieldRun run;
        bool found = kind == FieldKind::kStatic ? fields.statics(e, &run) : fields.instances(e, &run);
        if (!found || !fields.collect(run, &symbols)) {
            reportHeapFault("Fields of class %d lead outside the field symbols", int(classIndex));
            return nullptr;
        }
    }
    // A class without fields of the wanted kind gives null, not a pair of empty arrays, so Java
    // cannot tell it from a failed query by the result alone.
    if (symbols.empty()) return nullptr;
    return fieldArrays(env, symbols);
}

}  // namespace

extern "C" {

// Reads the section references and the element count from the Java object and makes them the
// current selection. It has to run before the other queries, which take their tables from
// HeapTables::current(), and again when those Java fields change.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_resetFileInfo(JNIEnv* env,
                                                                                       jobject self) {
    if (!lookUpHeapFields(env, self)) return 0;
    HeapFileInfo info;
    for (int s = 0; s < kHeapSectionCount; ++s)
        info.reference[s] = env->GetIntField(self, referenceFieldIds[s]);
    info.elementCount = env->GetIntField(self, elementCountField);
    setHeapFileInfo(info);
    // The selection must be set before this test, since the count compared here comes from the
    // current tables. A count of 0 asked for by Java is accepted as an empty heap; a nonzero count
    // that turns into 0 is a failure.
    if (info.elementCount != 0 && HeapTables::current().elementCount() == 0) {
        reportHeapFault("The object table does not hold %d elements", int(info.elementCount));
        return 0;
    }
    return 1;
}

JNIEXPORT jintArray JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getObjectRecord(JNIEnv* env,
                                                                                              jobject,
                                                                                              jint index) {
    return atBoundary(jintArray(nullptr), [&] {
        HeapTables tables = HeapTables::current();
        // The null is cast to jintArray because all returns of a lambda must have the same type
        // for its result to be deduced.
        if (!tables.isElement(index)) return jintArray(nullptr);
        // The index is widened before the multiplication, so the word position cannot overflow 32
        // bits. isElement has already ruled out a negative index, which the cast would turn into a
        // huge one.
        return wordArray(env, tables.section(kObjectSection), size_t(index) * heap::kObjectWords,
                         heap::kObjectWords);
    });
}

JNIEXPORT jintArray JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getStackTrace(JNIEnv* env,
                                                                                            jobject,
                                                                                            jint index) {
    return atBoundary(jintArray(nullptr),
                      [&] { return elementArray(env, kStackTraceSection, index, heap::kStackTraceWords); });
}

JNIEXPORT jintArray JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getFrame(JNIEnv* env, jobject,
                                                                                       jint index) {
    return atBoundary(jintArray(nullptr),
                      [&] { return elementArray(env, kFrameSection, index, heap::kFrameWords); });
}

// The start is the position where a sequence begins in the section and position counts on from
// there. The three natives below work alike on their own sections.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getFrameId(JNIEnv*, jobject,
                                                                                    jint start,
                                                                                    jint position) {
    return sequenceWord(kFrameSeqSection, start, position);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getReferrerId(JNIEnv*, jobject,
                                                                                       jint start,
                                                                                       jint position) {
    return sequenceWord(kReferrerSeqSection, start, position);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getReferenceId(JNIEnv*, jobject,
                                                                                        jint start,
                                                                                        jint position) {
    return sequenceWord(kReferenceSeqSection, start, position);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getInstanceId(JNIEnv*, jobject,
                                                                                       jint start,
                                                                                       jint position) {
    return sequenceWord(kInstanceSeqSection, start, position);
}

// Reads a maximum stored in the info section instead of scanning the objects; -1 means that the
// word is not there.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getMaxReferrers(JNIEnv*, jobject) {
    return infoWord(heap::kInfoMaxReferrersWord);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getMaxObjectSize(JNIEnv*, jobject) {
    return infoWord(heap::kInfoMaxObjectSizeWord);
}

JNIEXPORT jintArray JNICALL
Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getHeapSnapshotIndex(JNIEnv* env, jobject) {
    int32_t index[kSnapshotIndexSize];
    // The buffer on the stack has the fixed size that heapSnapshotIndex fills, and it is copied to
    // Java only when that call succeeds.
    if (!heapSnapshotIndex(HeapTables::current(), index)) return nullptr;
    return intArray(env, index, kSnapshotIndexSize);
}

JNIEXPORT jintArray JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getCheckPointInfo(JNIEnv* env,
                                                                                                jobject) {
    return atBoundary(jintArray(nullptr), [&] {
        HeapTables tables = HeapTables::current();
        size_t words;
        if (!checkpointInfoWords(tables.section(kHeapCheckpointSection), &words)) return jintArray(nullptr);
        // Copies from word 0, so the array includes the two leading words: with n = 5 in word 1
        // Java gets 7 words.
        return wordArray(env, tables.section(kHeapCheckpointSection), 0, words);
    });
}

JNIEXPORT jobjectArray JNICALL
Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getCheckPointArrayMem(JNIEnv* env, jobject) {
    // Block 0 follows the info words directly, so it can be found even when the block after it is
    // cut off.
    return atBoundary(jobjectArray(nullptr), [&] { return checkpointPairArrays(env, 0); });
}

JNIEXPORT jobjectArray JNICALL
Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getCheckPointCount(JNIEnv* env, jobject) {
    // Block 1 is reached by stepping over block 0, so a bad count there makes this query give null
    // too.
    return atBoundary(jobjectArray(nullptr), [&] { return checkpointPairArrays(env, 1); });
}

JNIEXPORT jobjectArray JNICALL
Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getStaticFieldInfo(JNIEnv* env, jobject, jint classIndex) {
    return atBoundary(jobjectArray(nullptr), [&] { return fieldInfo(env, classIndex, FieldKind::kStatic); });
}

JNIEXPORT jobjectArray JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getDirectObjectFieldInfo(
    JNIEnv* env, jobject, jint classIndex) {
    // Only the fields that the class itself declares; getObjectFieldInfo adds those of the
    // superclasses.
    return atBoundary(jobjectArray(nullptr), [&] { return fieldInfo(env, classIndex, FieldKind::kDirect); });
}

JNIEXPORT jobjectArray JNICALL
Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getObjectFieldInfo(JNIEnv* env, jobject, jint classIndex) {
    return atBoundary(jobjectArray(nullptr), [&] { return fieldInfo(env, classIndex, FieldKind::kAll); });
}

JNIEXPORT jintArray JNICALL Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getDominatorTree(JNIEnv* env,
                                                                                               jobject) {
    return atBoundary(jintArray(nullptr), [&] {
        std::vector<int32_t> idom;
        int32_t n = getDominatorTree(&idom);
        // A result below 1 means there is nothing to hand over, so Java gets null and not an empty
        // array. The array's length is taken from the vector, not from n.
        if (n < 1) return jintArray(nullptr);
        return intArray(env, idom.data(), idom.size());
    });
}

JNIEXPORT jintArray JNICALL
Java_com_vdx_zorvak_profiler_heapmodel_HMHeapDump_getNodesObject2Roots(JNIEnv* env, jobject, jint object) {
    return atBoundary(jintArray(nullptr), [&] {
        std::vector<int32_t> nodes;
        // The path query reports its outcome through its return value, so the vector is copied
        // only when that is at least 1.
        if (getNodesObject2Roots(object, &nodes) < 1) return jintArray(nullptr);
        return intArray(env, nodes.data(), nodes.size());
    });
}

}  // extern "C"
