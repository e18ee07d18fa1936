#include "holder_setup.h"

#include <cstdio>
#include <cstdlib>

#include "agentinfo_natives.h"
#include "vm_heuristics.h"
#include "zvapi.h"

namespace {

// Timing and coverage both come from rewritten code, which calls the natives.
constexpr uint32_t kNativesWanted = ZVAPI_INSTR_TIMING | ZVAPI_INSTR_COVERAGE;

// Rewritten classes cannot run without the natives, so the program must not start without them.
[[noreturn]] void unusable(const char* message) {
    std::fputs(message, stderr);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

const char* holderClassName(void) {
    return defer_instrumentation ? kAgentInfoClass : "java/lang/Object";
}

void setupKODEXClass(JNIEnv* env) {
    jclass holder = env->FindClass(holderClassName());
    if (holder == nullptr) unusable("Unable to get class to instrument for Zorvak; VM may be unsupported\n");
    if (AG_GetInstrumentation() & kNativesWanted) {
        if (env->RegisterNatives(holder, kAgentInfoNatives, kAgentInfoNativeCount) != JNI_OK)
            unusable("Unable to instrument for Zorvak; VM may be unsupported\n");
        jfieldID profile = env->GetStaticFieldID(holder, "profile", "Z");
        if (profile == nullptr)
            unusable("Unable to enable instrumention for Zorvak; VM may be unsupported\n");
        env->SetStaticBooleanField(holder, profile, JNI_TRUE);
    }
    ZVAPI_Event event{};
    event.id = ZVAPI_EVENT_INSTRUMENTATION_READY;
    event.payload.instrumentationReady.environment = env;
    event.payload.instrumentationReady.holderClass = holder;
    AG_DispatchEvent(&event);
}
