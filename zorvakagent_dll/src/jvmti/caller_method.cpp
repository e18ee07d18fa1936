/*
 * Asks JVMTI for the frame at depth 1 of the current thread, which a null thread argument selects,
 * and keeps only its method.
 */
#include "caller_method.h"

#include "jvmti_provider.h"

jmethodID JVMTI_CallerMethod(JNIEnv*) {
    JvmtiProvider* provider = JvmtiProvider::instance();
    if (provider == nullptr) return nullptr;
    jmethodID method = nullptr;
    jlocation location = 0;
    if (provider->jvmti()->GetFrameLocation(nullptr, 1, &method, &location) != JVMTI_ERROR_NONE)
        return nullptr;
    return method;
}
