// The class that holds the AgentInfo natives: its name (slot 23 of the client interface table) and its
// one-time set-up at VM initialisation, which registers the natives, sets its static flag "profile"
// and tells the clients (event 29). Set-up runs once, on the initialising thread.
#ifndef ZV_HOLDER_SETUP_H
#define ZV_HOLDER_SETUP_H

#include <jni.h>

constexpr const char* kAgentInfoClass = "com/vdx/zorvak/agentinfo/AgentInfo";

// AgentInfo when instrumentation is deferred (HotSpot), java/lang/Object otherwise.
const char* holderClassName(void);
// Ends the process with status 1 and a message when the holder cannot be set up.
void setupKODEXClass(JNIEnv* env);

#endif
