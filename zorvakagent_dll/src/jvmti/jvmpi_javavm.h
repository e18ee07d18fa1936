// The JavaVM handed to JVM_OnLoad: GetEnv grants the provider's JVMPI table for JVMPI versions 1.0 and
// 1.1 and passes every other request, like the rest of the invocation interface, to the real VM.
// Made once in Agent_OnLoad before any thread can see it; read-only afterwards.
#ifndef ZV_JVMPI_JAVAVM_H
#define ZV_JVMPI_JAVAVM_H

#include <jni.h>

#include "jvmpi.h"

JavaVM* MakeJvmpiJavaVM(JavaVM* real, JVMPI_Interface* table);

#endif
