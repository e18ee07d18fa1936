// The natives of com/vdx/zorvak/profiler/ZVCCTModel: the call-context tree, in place in its mapped
// section. Methods with a node index alone read the last tree FileReader handed out; the others the
// object's cct_data. A reference that no longer resolves, or an index outside the tree, reads as 0
// (false) and changes nothing. Field identifiers are looked up once and kept, unguarded: the viewer
// calls from one thread.
#include <jni.h>
#include <stdio.h>

#include "call_boundary.h"
#include "last_cct.h"
#include "new_cct.h"
#include "section_reference.h"

using namespace zvnative;

namespace {

// A reference that resolves to a section of another type is turned down by treeAt, so heap or
// other bytes are never read as tree nodes.
constexpr int kTreeSectionType = 3;

// Resolves the reference afresh on every call and returns a small view over the mapped bytes, so
// writes through the view land in the section itself and the next call sees them. When there is no
// tree the view is NewCCT(nullptr, 0), which callers use like any other, with no failure test.
NewCCT treeAt(int32_t reference) {
    MappedSection section;
    if (!resolveSection(reference, &section) || section.type != kTreeSectionType) return NewCCT(nullptr, 0);
    return NewCCT(section.base, section.size);
}

// Filled by the first ownTree call and reused for every later model object.
jfieldID cctDataField = nullptr;

// The tree of this model (its cct_data).
NewCCT ownTree(JNIEnv* env, jobject self) {
    // A failed lookup leaves the field null, so the next call tries again.
    if (cctDataField == nullptr) {
        jclass model = env->GetObjectClass(self);
        cctDataField = env->GetFieldID(model, "cct_data", "I");
        env->DeleteLocalRef(model);
        if (cctDataField == nullptr) return NewCCT(nullptr, 0);  // NoSuchFieldError is pending
    }
    return treeAt(env->GetIntField(self, cctDataField));
}

// Asks lastCCT each time, so the answer follows the latest tree read, whatever cct_data the
// calling model holds.
NewCCT lastTree() {
    return treeAt(lastCCT());
}

// What read gives for a node of the last tree read; 0 for an index that names no node.
template <typename Read>
auto ofLastTreeNode(jint index, Read read) -> decltype(read(lastTree())) {
    // The index is tested before read runs, so the lambdas passed in need no test of their own.
    // The result type is that of read, jlong for times and jint for the rest.
    NewCCT tree = lastTree();
    return tree.isNode(index) ? read(tree) : 0;
}

// The identifiers mean nothing until ready is true; go through lookUpNodeFields before using them.
struct NodeFields {
    bool ready = false;
    jfieldID methodId, firstChild, isRecursive, isIncluded, data;
    jfieldID selfTime, hierTime, selfMemory, hierMemory, numCalls;
};
NodeFields nodeFields;

// Fills a local copy and publishes it only when every lookup has succeeded, so a failure halfway
// leaves nodeFields not ready and the next call starts over. On false a Java exception is pending.
bool lookUpNodeFields(JNIEnv* env) {
    if (nodeFields.ready) return true;
    jclass node = env->FindClass("com/vdx/zorvak/profiler/ZVCCTNode");
    if (node == nullptr) return false;
    jclass values = env->FindClass("com/vdx/zorvak/profiler/ZVMethodData");
    if (values == nullptr) return false;
    NodeFields f;
    // The chain stops at the first null because further lookups may not be made while an exception
    // is pending. Each signature must match the setter used in getCCTNode: "I" with SetIntField,
    // "J" with SetLongField, "Z" with SetBooleanField.
    if ((f.methodId = env->GetFieldID(node, "method_id", "I")) == nullptr ||
        (f.firstChild = env->GetFieldID(node, "first_child_or_recursive_parent", "I")) == nullptr ||
        (f.isRecursive = env->GetFieldID(node, "is_recursive", "Z")) == nullptr ||
        (f.isIncluded = env->GetFieldID(node, "is_included", "Z")) == nullptr ||
        (f.data = env->GetFieldID(node, "data", "Lcom/vdx/zorvak/profiler/ZVMethodData;")) == nullptr ||
        (f.selfTime = env->GetFieldID(values, "self_time", "J")) == nullptr ||
        (f.hierTime = env->GetFieldID(values, "hier_time", "J")) == nullptr ||
        (f.selfMemory = env->GetFieldID(values, "self_memory", "I")) == nullptr ||
        (f.hierMemory = env->GetFieldID(values, "hier_memory", "I")) == nullptr ||
        (f.numCalls = env->GetFieldID(values, "num_calls", "I")) == nullptr) {
        return false;
    }
    // The identifiers stay valid while the classes are loaded; the global references keep them so.
    env->NewGlobalRef(node);
    env->NewGlobalRef(values);
    env->DeleteLocalRef(node);
    env->DeleteLocalRef(values);
    f.ready = true;
    nodeFields = f;
    return true;
}

// Decoded memory amounts are 32-bit values for the Java side.
jint memoryValue(uint64_t amount) {
    // Keeps the low 32 bits, so an amount from 2^31 up turns negative in Java: 3,000,000,000
    // arrives as -1,294,967,296.
    return jint(uint32_t(amount));
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getCCTNode(JNIEnv* env, jobject, jobject node,
                                                                          jobject data, jint index) {
    // atBoundary stops C++ exceptions only; a Java exception left pending by the lookup is raised
    // when the native returns.
    atBoundary([&] {
        NewCCT tree = lastTree();
        // The lookup stands last, so a bad index or a null object costs no class search. On this
        // return both objects keep their earlier values.
        if (!tree.isNode(index) || node == nullptr || data == nullptr || !lookUpNodeFields(env)) return;
        const NodeFields& f = nodeFields;
        env->SetIntField(node, f.methodId, jint(tree.methodID(index)));
        // The raw link: the first child of an ordinary node, the owner of a recursive one. Java
        // tells them apart by is_recursive.
        env->SetIntField(node, f.firstChild, jint(tree.firstChild(index)));
        env->SetBooleanField(node, f.isRecursive, tree.isRecursive(index) ? JNI_TRUE : JNI_FALSE);
        env->SetBooleanField(node, f.isIncluded, tree.isIncluded(index) ? JNI_TRUE : JNI_FALSE);
        env->SetLongField(data, f.selfTime, jlong(tree.selfTime(index)));
        env->SetLongField(data, f.hierTime, jlong(tree.hierTime(index)));
        env->SetIntField(data, f.selfMemory, memoryValue(tree.selfMemory(index)));
        env->SetIntField(data, f.hierMemory, memoryValue(tree.hierMemory(index)));
        env->SetIntField(data, f.numCalls, jint(tree.numCalls(index)));
    });
}

// The time is already decoded, so a stored scaled 200 gives 200,000. The largest,
// 140,737,488,355,327 thousands, still fits a jlong.
JNIEXPORT jlong JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getSelfTime(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return jlong(tree.selfTime(index)); });
}

JNIEXPORT jlong JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getHierTime(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return jlong(tree.hierTime(index)); });
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getSelfMemory(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return memoryValue(tree.selfMemory(index)); });
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getHierMemory(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return memoryValue(tree.hierMemory(index)); });
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getNumCalls(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return jint(tree.numCalls(index)); });
}

// 0 for the root as well as for an index outside the tree.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getParent(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return jint(tree.parentNode(index)); });
}

// 0 ends the chain of children that getFirstChild starts.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getNextSibling(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return jint(tree.nextSibling(index)); });
}

// Gives 0 for a recursive node, whose link names its owner; returning that would send a walk down
// the tree to the owner instead of to a child.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getFirstChild(JNIEnv*, jobject, jint index) {
    NewCCT tree = lastTree();
    return tree.isNode(index) && !tree.isRecursive(index) ? jint(tree.firstChild(index)) : 0;
}

// Does not test the recursive flag, so ask isRecursive first. With a link of 2, a recursive node
// gives 2 here and 0 from getFirstChild; an ordinary node gives 2 from both.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getRecursiveOwner(JNIEnv*, jobject,
                                                                                 jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return jint(tree.firstChild(index)); });
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getMethodID(JNIEnv*, jobject, jint index) {
    return ofLastTreeNode(index, [index](const NewCCT& tree) { return jint(tree.methodID(index)); });
}

// False may also mean that the index names no node.
JNIEXPORT jboolean JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_isRecursive(JNIEnv*, jobject, jint index) {
    NewCCT tree = lastTree();
    return tree.isNode(index) && tree.isRecursive(index) ? JNI_TRUE : JNI_FALSE;
}

// Reads this model's own tree, whereas getCCTNode fills is_included from the last tree read; the
// two can differ when several trees are open.
JNIEXPORT jboolean JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_isIncluded(JNIEnv* env, jobject self,
                                                                              jint index) {
    NewCCT tree = ownTree(env, self);
    return tree.isNode(index) && tree.isIncluded(index) ? JNI_TRUE : JNI_FALSE;
}

// The highest node index, not a count of slots: node 0 exists too, and a loop over real nodes runs
// from 1 through this value.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_numNodes(JNIEnv* env, jobject self) {
    return jint(ownTree(env, self).numNodes());
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_getRealRoot(JNIEnv* env, jobject self) {
    return jint(ownTree(env, self).rootNode());
}

JNIEXPORT jboolean JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_isDirty(JNIEnv* env, jobject self) {
    return (ownTree(env, self).flags() & cct::kDirtyFlag) != 0 ? JNI_TRUE : JNI_FALSE;
}

// Reads the flags and writes them back with bit 0 set, leaving the other bits as they were.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_dirty(JNIEnv* env, jobject self) {
    NewCCT tree = ownTree(env, self);
    tree.setFlags(tree.flags() | cct::kDirtyFlag);
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_clean(JNIEnv* env, jobject self) {
    NewCCT tree = ownTree(env, self);
    tree.setFlags(tree.flags() & ~cct::kDirtyFlag);
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_incrementFocusDepth(JNIEnv* env,
                                                                                   jobject self) {
    NewCCT tree = ownTree(env, self);
    tree.setFocusDepth(tree.focusDepth() + 1);
}

// No lower limit is applied here, so callers keep each decrement paired with an earlier increment.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_decrementFocusDepth(JNIEnv* env,
                                                                                   jobject self) {
    NewCCT tree = ownTree(env, self);
    tree.setFocusDepth(tree.focusDepth() - 1);
}

// The index is passed on without an isNode test; a jint of -1 becomes 4294967295. The call is
// void, so an exception caught by atBoundary shows only in the last-error text.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_includeByFocus(JNIEnv* env, jobject self,
                                                                              jint index) {
    atBoundary([&] { ownTree(env, self).includeByFocus(uint32_t(index)); });
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_excludeByFocus(JNIEnv* env, jobject self,
                                                                              jint index, jint method) {
    atBoundary([&] { ownTree(env, self).excludeByFocus(uint32_t(index), uint32_t(method)); });
}

// Runs outside atBoundary, as clearFocus does; a change that makes either of them allocate needs
// the wrapper here too.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_decrementCounters(JNIEnv* env, jobject self) {
    ownTree(env, self).decrementCounters();
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_clearFocus(JNIEnv* env, jobject self) {
    ownTree(env, self).clearFocus();
}

// Stores the hier totals that childrenCheck later compares with the sums over the children.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_calcData(JNIEnv* env, jobject self,
                                                                        jint index) {
    atBoundary([&] { ownTree(env, self).calcData(uint32_t(index)); });
}

// CheckCCT returns 0 for a sound tree, hence the comparison; otherwise it has printed the first
// fault to stdout. False also covers a model with no tree and memory running out during the
// parent-chain check, which needs a byte per node.
JNIEXPORT jboolean JNICALL Java_com_vdx_zorvak_profiler_ZVCCTModel_isValidCCT(JNIEnv* env, jobject self) {
    return atBoundary(JNI_FALSE, [&] {
        NewCCT tree = ownTree(env, self);
        return tree.CheckCCT() == 0 ? JNI_TRUE : JNI_FALSE;
    });
}

}  // extern "C"
