// The natives of com/vdx/zorvak/SystemInterface and of its default-package twin SystemInterface:
// environment, file and program search, starting programs, temporary names and the Java installation,
// mostly through libzvutil. The window methods of the viewer's other platforms do nothing here.
#include <jni.h>
#include <stdlib.h>

#include "call_boundary.h"
#include "jni_text.h"
#include "process_services.h"
#include "ut_file.h"
#include "ut_machine.h"
#include "ut_timing.h"

using namespace zvnative;

namespace {

constexpr size_t kTempNameSize = 1024;
constexpr int kRegistryValueSize = 1000;

// A null name answers null without reaching getenv, which has no defined result for a null
// pointer. The null is written as jstring(nullptr) because both returns of the lambda must have
// the same type; a bare nullptr would not compile beside the jstring.
jstring getEnv(JNIEnv* env, jstring name) {
    return atBoundary(jstring(nullptr), [&] {
        NativeText text(env, name);
        if (text.isNull()) return jstring(nullptr);
        return javaString(env, getenv(text.get()));
    });
}

// A null text needs no test here: addToEnvironment turns down null and any text without '='. Its
// result is dropped, so Java does not learn of a refused assignment.
void setEnv(JNIEnv* env, jstring assignment) {
    atBoundary([&] {
        NativeText text(env, assignment);
        addToEnvironment(text.get());
    });
}

// Both texts are required, and a null in either one ends the search before it starts.
jstring findFile(JNIEnv* env, jstring variable, jstring file) {
    return atBoundary(jstring(nullptr), [&] {
        NativeText var(env, variable), name(env, file);
        if (name.isNull() || var.isNull()) return jstring(nullptr);
        return javaString(env, UT_FindFile(var.get(), name.get()));
    });
}

// The list of directories to search comes from the PATH variable, named here as text, so a change
// made through setEnv can affect later searches.
jstring findExecutable(JNIEnv* env, jstring program) {
    return atBoundary(jstring(nullptr), [&] {
        NativeText name(env, program);
        if (name.isNull()) return jstring(nullptr);
        return javaString(env, UT_FindExePath("PATH", name.get()));
    });
}

// The directory may be null and is passed on as it is. The name buffer lives on this stack frame,
// so the Java string has to be made from it before the lambda returns.
jstring tempFileName(JNIEnv* env, jstring directory) {
    return atBoundary(jstring(nullptr), [&] {
        NativeText dir(env, directory);
        char name[kTempNameSize];
        return javaString(env, UT_GetTempFileName(dir.get(), name, sizeof name));
    });
}

// startProgram gives 0 on each of its paths, also when the line is empty or fork fails, so Java
// cannot tell from this result whether the program started.
jint execute(JNIEnv* env, jstring program, jstring arguments, jstring directory) {
    return atBoundary(jint(0), [&] {
        NativeText p(env, program), a(env, arguments), d(env, directory);
        return jint(startProgram(p.get(), a.get(), d.get()));
    });
}

// The fallback of -1 is the same value runAndWait gives when it cannot fork. Otherwise the caller
// gets the raw wait status, not the exit code: on Linux a program that exits with 3 arrives here
// as 3 * 256 = 768.
jint executeAndWait(JNIEnv* env, jstring program, jstring arguments, jstring directory) {
    return atBoundary(jint(-1), [&] {
        NativeText p(env, program), a(env, arguments), d(env, directory);
        return jint(runAndWait(p.get(), a.get(), d.get()));
    });
}

}  // namespace

extern "C" {

// The VM finds a native by its exported name, made of package, class and method, so these
// functions cannot be renamed without changing the Java class too. Where both classes have the
// method, the two exports share one helper and cannot drift apart.
JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_GetEnv0(JNIEnv* env, jclass, jstring name) {
    return getEnv(env, name);
}

JNIEXPORT jstring JNICALL Java_SystemInterface_GetEnv(JNIEnv* env, jclass, jstring name) {
    return getEnv(env, name);
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_SystemInterface_SetEnv0(JNIEnv* env, jclass, jstring assignment) {
    setEnv(env, assignment);
}

JNIEXPORT void JNICALL Java_SystemInterface_SetEnv(JNIEnv* env, jclass, jstring assignment) {
    setEnv(env, assignment);
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_FindFile(JNIEnv* env, jclass, jstring variable,
                                                                       jstring file) {
    return findFile(env, variable, file);
}

JNIEXPORT jstring JNICALL Java_SystemInterface_FindFile(JNIEnv* env, jclass, jstring variable, jstring file) {
    return findFile(env, variable, file);
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_FindExecutable(JNIEnv* env, jclass,
                                                                             jstring program) {
    return findExecutable(env, program);
}

JNIEXPORT jstring JNICALL Java_SystemInterface_FindExecutable(JNIEnv* env, jclass, jstring program) {
    return findExecutable(env, program);
}

JNIEXPORT jboolean JNICALL Java_com_vdx_zorvak_SystemInterface_canExecute(JNIEnv* env, jclass, jstring path) {
    return atBoundary(JNI_FALSE, [&] {
        NativeText p(env, path);
        // Compared with 0 instead of cast: a jboolean has eight bits, so a nonzero int such as 256
        // would be cut down to false.
        return UT_IsExecutable(p.get()) != 0 ? JNI_TRUE : JNI_FALSE;
    });
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_GetTempFileName(JNIEnv* env, jclass,
                                                                              jstring directory) {
    return tempFileName(env, directory);
}

JNIEXPORT jstring JNICALL Java_SystemInterface_GetTempFileName(JNIEnv* env, jclass, jstring directory) {
    return tempFileName(env, directory);
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_GetJava2Path(JNIEnv* env, jclass) {
    return atBoundary(jstring(nullptr), [&] {
        char* path = UT_GetJava2Path();
        jstring result = javaString(env, path);
        // The path is freed here, after javaString has read it; freeing it earlier would leave the
        // string to be built from released memory. If path is null, free does nothing.
        free(path);
        return result;
    });
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_GetRegistryValue(JNIEnv* env, jclass, jint root,
                                                                               jstring key,
                                                                               jstring valueName) {
    return atBoundary(jstring(nullptr), [&] {
        NativeText k(env, key), name(env, valueName);
        char value[kRegistryValueSize];
        // The order of the tests matters: a null key stops before the lookup, and the buffer is
        // read only after the lookup reported success, since it starts out uninitialised. The
        // value name is not tested, so a null one goes through to the lookup.
        if (k.isNull() || UT_GetRegistryValue(root, k.get(), name.get(), value, sizeof value, 0) == 0)
            return jstring(nullptr);
        return javaString(env, value);
    });
}

// The first call runs the counter check; the clock rate must be known before cycles mean anything.
JNIEXPORT jlong JNICALL Java_com_vdx_zorvak_SystemInterface_GetCycleTime(JNIEnv*, jclass) {
    // The flag outlives the call, so the two preparing calls run once per process and later
    // readings cost only the counter read. It is set after both have returned.
    static bool checked = false;
    if (!checked) {
        UT_GetSupportedTimings();
        UT_GetClockRate();
        checked = true;
    }
    // Starts at 0 so that Java gets a defined number even if the call below leaves it unwritten.
    int64_t cycles = 0;
    UT_GetElapsedTime(&cycles);
    return jlong(cycles);
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_GetFullVersion(JNIEnv* env, jclass) {
    return javaString(env, "2.8");
}

// Differs from the default-package Execute in its exported name only; both end in startProgram and
// return without waiting for the program.
JNIEXPORT jint JNICALL Java_com_vdx_zorvak_SystemInterface_execute0(JNIEnv* env, jclass, jstring program,
                                                                    jstring arguments, jstring directory) {
    return execute(env, program, arguments, directory);
}

JNIEXPORT jint JNICALL Java_SystemInterface_Execute(JNIEnv* env, jclass, jstring program, jstring arguments,
                                                    jstring directory) {
    return execute(env, program, arguments, directory);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_SystemInterface_executeAndWait0(JNIEnv* env, jclass,
                                                                           jstring program, jstring arguments,
                                                                           jstring directory) {
    return executeAndWait(env, program, arguments, directory);
}

JNIEXPORT jint JNICALL Java_SystemInterface_ExecuteAndWait(JNIEnv* env, jclass, jstring program,
                                                           jstring arguments, jstring directory) {
    return executeAndWait(env, program, arguments, directory);
}

JNIEXPORT jboolean JNICALL Java_com_vdx_zorvak_SystemInterface_isDebug(JNIEnv*, jclass) {
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_SystemInterface_isDebug(JNIEnv*, jclass) {
    return JNI_FALSE;
}

// This and the window methods below have to stay exported although they do nothing: a Java call to
// a native without a matching symbol throws UnsatisfiedLinkError.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_SystemInterface_MultiProcessorBind(JNIEnv*, jclass, jint) {}

JNIEXPORT jboolean JNICALL Java_com_vdx_zorvak_SystemInterface_IsMaximized0(JNIEnv*, jclass) {
    return JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_SystemInterface_SetWindowState0(JNIEnv*, jclass, jint) {}

JNIEXPORT void JNICALL Java_com_vdx_zorvak_SystemInterface_Deiconify0(JNIEnv*, jclass) {}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_SystemInterface_GetWindowHandle0(JNIEnv*, jclass) {
    return 0;
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_SystemInterface_BrowseForFolder0(JNIEnv* env, jclass, jstring) {
    return javaString(env, "");
}

}  // extern "C"
