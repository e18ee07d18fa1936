// A class of a reference client defined in the VM's boot loader, so that rewritten classes of every
// loader can call it, with its natives bound to the client's functions. The class bytes are built into
// the client library (zv_embed_class in clients/support/CMakeLists.txt). Called once, at the agent's
// instrumentation-ready event, on that thread.
#ifndef ZVCLIENT_BOOT_CLASS_H
#define ZVCLIENT_BOOT_CLASS_H

#include <jni.h>
#include <stddef.h>

#include <string>

namespace zvclient {

// False with why set when the VM refuses the class or its natives.
bool defineBootClass(JNIEnv* env, const char* name, const unsigned char* bytes, size_t size,
                     const JNINativeMethod* natives, int nativeCount, std::string* why);

}  // namespace zvclient

#endif
