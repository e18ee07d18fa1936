// What Agent_OnLoad needs from the library it is linked into: the JVMPI entry JVM_OnLoad, run with the
// provider's JavaVM. The holder-class archive name is fixed by the build (ZV_HOLDER_ARCHIVE).
#ifndef ZV_AGENT_ONLOAD_H
#define ZV_AGENT_ONLOAD_H

#include <jni.h>

extern "C" JNIEXPORT jint JNICALL JVM_OnLoad(JavaVM* vm, char* options, void* reserved);

#endif
