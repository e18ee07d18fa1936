// Reading JVMTI class signatures ("Ljava/lang/String;", "[I") into what JVMPI records carry: the
// internal class name and the element kind of an allocated array. Pure functions, any thread.
#ifndef ZV_CLASS_SIGNATURE_H
#define ZV_CLASS_SIGNATURE_H

#include <jni.h>

#include <string>

// The internal name of a class signature: "Lp/Q;" gives "p/Q"; an array signature stays as it is.
// False when the text is not a class or array signature.
bool InternalNameOf(const char* signature, std::string* name);

// The JVMPI element kind of an array class signature: a primitive code for one-dimensional primitive
// arrays, JVMPI_CLASS for arrays of references (arrays of arrays included), JVMPI_NORMAL_OBJECT otherwise.
jint ArrayKindOf(const char* signature);

#endif
