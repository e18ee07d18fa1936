/*
 * Defines one class from the given bytes in the boot loader and binds its native methods, stopping
 * at the first step the VM refuses and leaving the reason in *why.
 */
#include "boot_class.h"

namespace zvclient {

bool defineBootClass(JNIEnv* env, const char* name, const unsigned char* bytes, size_t size,
                     const JNINativeMethod* natives, int nativeCount, std::string* why) {
    if (env == nullptr) {
        *why = std::string("no JNI environment to define ") + name;
        return false;
    }
    // A null loader is the boot loader.
    jclass defined =
        env->DefineClass(name, nullptr, reinterpret_cast<const jbyte*>(bytes), static_cast<jsize>(size));
    if (defined == nullptr) {
        // Most JNI calls are not allowed while an exception is pending, so it is cleared and *why
        // carries the failure instead.
        env->ExceptionClear();
        *why = std::string("the VM did not define ") + name;
        return false;
    }
    jint bound = env->RegisterNatives(defined, natives, nativeCount);
    // Dropped before bound is tested, so both outcomes release the reference.
    env->DeleteLocalRef(defined);
    if (bound != JNI_OK) {
        env->ExceptionClear();
        *why = std::string("the VM did not bind the natives of ") + name;
        return false;
    }
    return true;
}

}  // namespace zvclient
