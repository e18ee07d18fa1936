// The method whose code called the current native: JVMTI's frame at depth 1 (depth 0 is the native).
// Served as the JVMPI table's GetCallerMethod, which gives the natives their method identity on this VM,
// whose frames the classic layout does not describe. Any VM thread; no state.
#ifndef ZV_CALLER_METHOD_H
#define ZV_CALLER_METHOD_H

#include <jni.h>

// Null when there is no such frame or no provider.
jmethodID JVMTI_CallerMethod(JNIEnv* env);

#endif
