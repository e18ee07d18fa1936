#include "caller_method.h"

#include "jvmti_provider.h"

extern "C" uintptr_t JVMTI_CallerMethodId(JNIEnv*) {
    JvmtiProvider* provider = JvmtiProvider::instance();
    if (provider == nullptr) return 0;
    jmethodID method = nullptr;
    jlocation location = 0;
    if (provider->jvmti()->GetFrameLocation(nullptr, 1, &method, &location) != JVMTI_ERROR_NONE) return 0;
    return reinterpret_cast<uintptr_t>(method);
}
