// The agent library's interface as a client finds it with the dynamic loader: the core's entries and
// data are there under their plain names, its internals are not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "zvapi.h"

namespace {

// Both tests load the built library and ask dlsym for each name, so a change of linkage or
// visibility shows up here even when the core still compiles. Functions and data need unmangled
// names. The last three entries are mangled because a virtual table has no plain name: in
// _ZTV9content_t, 9 is the length of the class name.
const char* const kExported[] = {
    "AG_RegisterDll",
    "AG_RegisterEvent",
    "AG_HasListener",
    "AG_DispatchEvent",
    "dispatchEvent",
    "AG_Suspend",
    "AG_Resume",
    "AG_PreventThreadSuspend",
    "AG_AllowThreadSuspend",
    "preventSuspend",
    "allowSuspend",
    "suspendActive",
    "initSuspendVars",
    "AG_GetThreadLocalStorage",
    "createThreadLocal",
    "AG_SetClientThreadLocal",
    "AG_GetClientThreadLocal",
    "AG_AddHashedThread",
    "AG_AddHashedClass",
    "AG_AddHashedMethod",
    "AG_AddHashedField",
    "AG_GetHashedThread",
    "AG_GetHashedClass",
    "AG_GetHashedMethod",
    "AG_GetHashedField",
    "AG_RemoveHashedThread",
    "AG_RemoveHashedClass",
    "AG_RemoveHashedMethod",
    "AG_MoveObject",
    "AG_GetHashedThreadByID",
    "AG_GetHashedClassByID",
    "AG_GetHashedMethodByID",
    "lookup",
    "getHashedClassesByNameCount",
    "hashString",
    "AG_CreateMethodID",
    "AG_CreateClassID",
    "AG_GetClassID",
    "newBucket",
    "AG_GetMethods",
    "AG_GetClasses",
    "AG_GetThreads",
    "AG_Snapshot",
    "AG_HeapSnapshot",
    "AG_ProgramStopped",
    "AG_ProgramStarted",
    "AG_AddFilter",
    "AG_ClearData",
    "AG_PrintCallTrace",
    // data
    "client_dlls",
    "profiler_dll",
    "EnterCallBack",
    "ExitCallBack",
    "numactive",
    "request_suspend",
    "susp_mutex",
    "susp_cond",
    "methodTable",
    "classTable",
    "threadTable",
    "stringTable",
    "fieldTable",
    "jdk11",
    // the exported table classes' virtual tables
    "_ZTV9content_t",
    "_ZTV6hash_t",
    "_ZTV14recycle_hash_t",
};

// A name that no longer exists in the library passes as well, so this list has to follow any
// renaming of these variables.
const char* const kHidden[] = {
    "numclients", "requestor", "prevent_suspend", "methodid", "classid",
};

}  // namespace

TEST(Exports, CoreEntriesAndDataAreFoundByTheirPlainNames) {
    // RTLD_NOW resolves the library's undefined functions at load time, so a missing one fails
    // here and not at a later call.
    void* self = dlopen(ZV_AGENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // The test must stop on null: glibc takes a null handle as RTLD_DEFAULT, and dlsym would then
    // search the whole process.
    ASSERT_NE(self, nullptr) << dlerror();
    // EXPECT instead of ASSERT lets one run list every missing name.
    for (const char* name : kExported) EXPECT_NE(dlsym(self, name), nullptr) << name;
    dlclose(self);
}

TEST(Exports, InternalStateStaysHidden) {
    void* self = dlopen(ZV_AGENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(self, nullptr) << dlerror();
    // A lookup through a handle also searches the libraries it depends on, so null means that none
    // of them offers the name either.
    for (const char* name : kHidden) EXPECT_EQ(dlsym(self, name), nullptr) << name;
    dlclose(self);
}
