/* Test-only JVMTI agent: the independent record of which line starts a program reaches. It single-steps
   the classes of package fix and writes "line N" whenever execution arrives at the first instruction of
   a line-table entry, except a jump back to offset 0 within the same frame (code placed at a method's
   start runs once per call, so such arrivals are not expected from instrumentation either).
   Option: the output file. The fixtures are single-threaded, but the VM's own threads step through
   Java code too, so one raw monitor guards the method cache and the output. */
#include <jvmti.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    jmethodID method;
    int fixture;
    jint count;
    jvmtiLineNumberEntry* lines;
} MethodLines;

static FILE* out;
static jrawMonitorID guard;
static MethodLines* cache;
static int cacheCount, cacheCapacity;
static jmethodID lastMethod;
static jint lastDepth = -1;
static jlocation lastLocation;

static MethodLines* lookup(jvmtiEnv* jvmti, jmethodID method) {
    for (int i = 0; i < cacheCount; ++i)
        if (cache[i].method == method) return &cache[i];
    if (cacheCount == cacheCapacity) {
        cacheCapacity = cacheCapacity ? 2 * cacheCapacity : 64;
        cache = realloc(cache, sizeof(MethodLines) * (size_t)cacheCapacity);
    }
    MethodLines* m = &cache[cacheCount++];
    m->method = method;
    m->fixture = 0;
    m->count = 0;
    m->lines = NULL;
    jclass klass;
    char* sig = NULL;
    if ((*jvmti)->GetMethodDeclaringClass(jvmti, method, &klass) == JVMTI_ERROR_NONE &&
        (*jvmti)->GetClassSignature(jvmti, klass, &sig, NULL) == JVMTI_ERROR_NONE) {
        m->fixture = strncmp(sig, "Lfix/", 5) == 0;
        (*jvmti)->Deallocate(jvmti, (unsigned char*)sig);
    }
    if (m->fixture && (*jvmti)->GetLineNumberTable(jvmti, method, &m->count, &m->lines) != JVMTI_ERROR_NONE)
        m->count = 0;
    return m;
}

static void recordStep(jvmtiEnv* jvmti, jthread thread, const MethodLines* m, jmethodID method,
                       jlocation location) {
    jint depth = 0;
    (*jvmti)->GetFrameCount(jvmti, thread, &depth);
    int backToStart = location == 0 && method == lastMethod && depth == lastDepth && lastLocation != 0;
    lastMethod = method;
    lastDepth = depth;
    lastLocation = location;
    if (backToStart) return;
    int line = -1;
    for (jint i = 0; i < m->count; ++i)
        if (m->lines[i].start_location == location) line = m->lines[i].line_number;
    if (line >= 0 && out != NULL) fprintf(out, "line %d\n", line);
}

static void JNICALL onStep(jvmtiEnv* jvmti, JNIEnv* env, jthread thread, jmethodID method,
                           jlocation location) {
    (void)env;
    (*jvmti)->RawMonitorEnter(jvmti, guard);
    MethodLines* m = lookup(jvmti, method);
    if (m->fixture) recordStep(jvmti, thread, m, method, location);
    (*jvmti)->RawMonitorExit(jvmti, guard);
}

static void JNICALL onDeath(jvmtiEnv* jvmti, JNIEnv* env) {
    (void)env;
    (*jvmti)->RawMonitorEnter(jvmti, guard);
    fclose(out);
    out = NULL;
    (*jvmti)->RawMonitorExit(jvmti, guard);
}

JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* options, void* reserved) {
    (void)reserved;
    jvmtiEnv* jvmti;
    if (options == NULL || (*vm)->GetEnv(vm, (void**)&jvmti, JVMTI_VERSION_1_2) != JNI_OK) return 1;
    out = fopen(options, "w");
    if (out == NULL) return 1;
    jvmtiCapabilities caps;
    memset(&caps, 0, sizeof caps);
    caps.can_generate_single_step_events = 1;
    caps.can_get_line_numbers = 1;
    if ((*jvmti)->AddCapabilities(jvmti, &caps) != JVMTI_ERROR_NONE) return 1;
    if ((*jvmti)->CreateRawMonitor(jvmti, "line oracle", &guard) != JVMTI_ERROR_NONE) return 1;
    jvmtiEventCallbacks cb;
    memset(&cb, 0, sizeof cb);
    cb.SingleStep = onStep;
    cb.VMDeath = onDeath;
    (*jvmti)->SetEventCallbacks(jvmti, &cb, sizeof cb);
    (*jvmti)->SetEventNotificationMode(jvmti, JVMTI_ENABLE, JVMTI_EVENT_SINGLE_STEP, NULL);
    (*jvmti)->SetEventNotificationMode(jvmti, JVMTI_ENABLE, JVMTI_EVENT_VM_DEATH, NULL);
    return 0;
}
