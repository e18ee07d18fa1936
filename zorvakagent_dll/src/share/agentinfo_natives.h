// The nine AgentInfo natives in the order the holder set-up registers them (name, descriptor, entry).
// Immutable table; any thread.
#ifndef ZV_AGENTINFO_NATIVES_H
#define ZV_AGENTINFO_NATIVES_H

#include <jni.h>

constexpr int kAgentInfoNativeCount = 9;
extern const JNINativeMethod kAgentInfoNatives[kAgentInfoNativeCount];

#endif
