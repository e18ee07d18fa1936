// Builds and sends the JVMPI class-load event of one prepared class from JVMTI's class queries:
// name, source, interface count, methods with line ranges, static and instance fields. Runs on the
// thread that prepared the class (or the initialising thread for early classes); no shared state.
#ifndef ZV_CLASS_LOAD_REPORT_H
#define ZV_CLASS_LOAD_REPORT_H

#include <jni.h>

#include "jvmpi.h"

class JvmtiProvider;

void ReportClassLoad(JvmtiProvider* provider, JNIEnv* jni, jclass klass, jobjectID class_id);

#endif
