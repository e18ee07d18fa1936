// Writes the JVMPI monitor dump (layout in jvmpi.h) of every Java monitor that is owned or has threads
// waiting to enter or to be notified, from JVMTI's thread and monitor queries. Runs on the requesting
// thread, which must be a VM thread; no shared state.
#ifndef ZV_MONITOR_DUMP_H
#define ZV_MONITOR_DUMP_H

#include <jni.h>

#include <vector>

class JvmtiProvider;

// False when the VM refuses the thread or monitor queries.
bool WriteMonitorDump(JvmtiProvider* provider, JNIEnv* jni, std::vector<unsigned char>* out);

#endif
