// The AgentInfo natives in the order the holder set-up registers them (name, descriptor, entry): the
// nine of the classic set, then the four numbered entries. Immutable table; any thread.
#ifndef ZV_AGENTINFO_NATIVES_H
#define ZV_AGENTINFO_NATIVES_H

#include <jni.h>

constexpr int kAgentInfoNativeCount = 13;
extern const JNINativeMethod kAgentInfoNatives[kAgentInfoNativeCount];

#endif
