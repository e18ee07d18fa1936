/*
 * Puts the counters class into the boot loader, points its natives at the client's sinks, and
 * reads or zeroes the counter arrays. defineCounterRuntime comes first: the natives call through
 * the sinks it stores. An array arrives as a local reference, goes to the sink as a global one,
 * and can then be given to addCounts or clearCounts from other threads.
 */
#include "counter_runtime.h"

#include <algorithm>

#include "boot_class.h"
#include "coverage_rewriter.h"

extern const unsigned char kCoverageCountersClass[];
extern const size_t kCoverageCountersClass_size;

namespace zvcoverage {

namespace {

RuntimeSinks sinks;  // written once, before the natives can be called

void JNICALL registerCounts(JNIEnv* env, jclass, jint slot, jlongArray counts) {
    if (counts == nullptr || slot <= 0) return;
    // The reference passed in ends with this call, so the sink gets a global one; when the VM
    // cannot make it, the array is not handed on.
    jobject kept = env->NewGlobalRef(counts);
    if (kept != nullptr) sinks.registerCounts(static_cast<uint32_t>(slot), kept);
}

void JNICALL caught(JNIEnv*, jclass, jint method) {
    sinks.caught(method);
}

}  // namespace

bool defineCounterRuntime(JNIEnv* env, const RuntimeSinks& given, std::string* why) {
    sinks = given;
    jclass defined =
        env->DefineClass(kCountersClass, nullptr, reinterpret_cast<const jbyte*>(kCoverageCountersClass),
                         static_cast<jsize>(kCoverageCountersClass_size));
    if (defined == nullptr) {
        env->ExceptionClear();
        *why = std::string("the VM did not define ") + kCountersClass;
        return false;
    }
    JNINativeMethod natives[] = {
        {const_cast<char*>("register"), const_cast<char*>("(I[J)V"),
         reinterpret_cast<void*>(&registerCounts)},
        {const_cast<char*>("caught"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(&caught)},
    };
    jint bound = env->RegisterNatives(defined, natives, 2);
    env->DeleteLocalRef(defined);
    if (bound != JNI_OK) {
        env->ExceptionClear();
        *why = std::string("the VM did not bind the natives of ") + kCountersClass;
        return false;
    }
    return true;
}

bool addCounts(JNIEnv* env, void* array, std::vector<uint64_t>& sums) {
    auto counts = static_cast<jlongArray>(array);
    jsize length = env->GetArrayLength(counts);
    // The shorter side decides: with 5 sums and an array of 3, the first 3 sums grow and the last
    // 2 stay as they are.
    size_t n = std::min(sums.size(), static_cast<size_t>(length < 0 ? 0 : length));
    std::vector<jlong> values(n);
    if (n > 0) env->GetLongArrayRegion(counts, 0, static_cast<jsize>(n), values.data());
    // sums is not touched before this check, so a failed read adds nothing.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    for (size_t i = 0; i < n; ++i) sums[i] += static_cast<uint64_t>(values[i]);
    return true;
}

void clearCounts(JNIEnv* env, void* array) {
    auto counts = static_cast<jlongArray>(array);
    jsize length = env->GetArrayLength(counts);
    if (length <= 0) return;
    std::vector<jlong> zeros(static_cast<size_t>(length), 0);
    env->SetLongArrayRegion(counts, 0, length, zeros.data());
    if (env->ExceptionCheck()) env->ExceptionClear();
}

}  // namespace zvcoverage
