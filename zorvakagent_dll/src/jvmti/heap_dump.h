// Writes the provider's heap dump (record format in jvmpi.h): an object record for every object in the
// heap, then, from level 1, a reference record for every reference from the roots on. Objects are
// named by their tags, assigned here to objects that have none. Runs on the requesting VM thread.
#ifndef ZV_HEAP_DUMP_H
#define ZV_HEAP_DUMP_H

#include <jni.h>

#include <vector>

class JvmtiProvider;

bool WriteHeapDump(JvmtiProvider* provider, JNIEnv* jni, jint level, std::vector<unsigned char>* out);

#endif
