// The natives of com/vdx/zorvak/coverage/Merge: the coverage merge for the viewer, whose failure it
// explains through WhyFailed.
#include <jni.h>

#include <vector>

#include "call_boundary.h"
#include "jni_text.h"
#include "ut_error.h"
#include "zvnative.h"

using namespace zvnative;

extern "C" {

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_coverage_Merge_mergeSnapshots(JNIEnv* env, jclass,
                                                                            jobjectArray inputs,
                                                                            jstring output) {
    return atBoundary(jstring(nullptr), [&] {
        // A null array counts as no inputs, and a null element becomes a null path.
        jsize count = inputs != nullptr ? env->GetArrayLength(inputs) : 0;
        std::vector<NativeText> texts;
        texts.reserve(size_t(count));
        for (jsize i = 0; i < count; ++i) {
            jstring path = static_cast<jstring>(env->GetObjectArrayElement(inputs, i));
            texts.emplace_back(env, path);
            // Released on each turn so that a long array does not pile up local references until
            // the native returns.
            if (path != nullptr) env->DeleteLocalRef(path);
        }
        std::vector<const char*> paths;
        // The pointers lead into the strings held by texts, so they are taken once it is complete,
        // and it must outlive the MergeSnapshots call.
        for (const NativeText& t : texts) paths.push_back(t.get());
        NativeText out(env, output);
        return javaString(env, MergeSnapshots(paths.data(), int(paths.size()), out.get()));
    });
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_coverage_Merge_WhyFailed(JNIEnv* env, jclass) {
    // The message is copied into a new Java string, so later changes to the native text do not
    // reach it.
    return atBoundary(jstring(nullptr), [&] { return javaString(env, UT_ErrorMessage()); });
}

}  // extern "C"
