// The method whose code called the current native: JVMTI's frame at depth 1 (depth 0 is the native).
// Serves the natives' method identity on this VM, whose frames the classic layout does not describe.
// Any VM thread; no state.
#ifndef ZV_CALLER_METHOD_H
#define ZV_CALLER_METHOD_H

#include <jni.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The caller's jmethodID as a word; 0 when there is no such frame or no provider.
uintptr_t JVMTI_CallerMethodId(JNIEnv* env);

#ifdef __cplusplus
}
#endif

#endif
