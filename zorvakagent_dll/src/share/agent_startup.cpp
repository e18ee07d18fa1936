// AG_Initialize: the agent's start-up sequence. Runs once, on the VM's loading thread, before any
// other thread of the program exists, so it takes no locks.
#include <stdio.h>

#include "agent_config.h"
#include "option_words.h"
#include "ut_error.h"
#include "ut_library.h"

namespace {

typedef int (*ClientInitialize)(char** args);

void passUnconsumedWords() {
    int passed = 0;
    for (int i = 0; zorvak_args[i] != nullptr; i++) {
        if (parsearg(zorvak_args[i])) continue;
        if (passed >= kMaxOptionWords) {
            fprintf(stderr, "Too many Zorvak option words for the clients (at most %d), ignoring %s\n",
                    kMaxOptionWords, zorvak_args[i]);
            continue;
        }
        passed_args[passed++] = zorvak_args[i];
    }
    passed_args[passed] = nullptr;
    num_passed = passed + 1;
}

// A failed load keeps its slot (holding null), so the entry look-up below stops at it.
void loadClient(const char* name, const char* missingMessage) {
    if (num_client_libs >= ZVAPI_MAX_CLIENTS) return;
    void* handle = UT_LoadLibrary(name);
    client_libs[num_client_libs++] = handle;
    if (handle != nullptr) return;
    // The loader leaves its reason only in the last-error text; the user needs to see it.
    fprintf(stderr, "%s\n", UT_ErrorMessage());
    UT_Fatal("zorvakagent", 0, missingMessage);
}

void loadClients() {
    if (zorvak_function & ZVAPI_FUNCTION_PROFILER) loadClient("profiler", "Could not find profiler library");
    if (zorvak_function & ZVAPI_FUNCTION_COVERAGE) {
        loadClient("coverage", "Could not find coverage library");
        AG_SetInstrumentation(0, ZVAPI_INSTR_WRAP_NATIVES);
    }
    if (zorvak_function & ZVAPI_FUNCTION_THREADS) {
        loadClient("threads", "Could not find threads library");
        AG_SetInstrumentation(0, ~(ZVAPI_INSTR_THREADS | ZVAPI_INSTR_OBJECT_ENTRY));
    }
}

void initializeClients() {
    for (int i = 0; i < num_client_libs; i++) {
        // A null handle must not reach the symbol look-up: the loader would search the whole process.
        void* entry =
            client_libs[i] != nullptr ? UT_GetFunction(client_libs[i], "Zorvak_Initialize") : nullptr;
        if (entry == nullptr) {
            UT_Fatal(__FILE__, __LINE__, "Could not find Zorvak_Initialize() in client library");
            return;
        }
        reinterpret_cast<ClientInitialize>(entry)(passed_args);
    }
}

}  // namespace

void AG_Initialize(const char* options, ZVAPI_Interface* table) {
    zvapi_interface = table;
    using_old_vm = 0;

    collectOptionWords(options);
    readOptionFile();

    // The profiler interface supplies method events and the class-load hook; nothing is wrapped.
    if (AG_GetVM() == ZVAPI_VM_JDK12) {
        AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS | ZVAPI_INSTR_OFFER_CLASSES,
                              ZVAPI_INSTR_KODEX_METHODS | ZVAPI_INSTR_WRAP_NATIVES);
    }
    passUnconsumedWords();
    if (force_jvmpi) AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS, ZVAPI_INSTR_KODEX_METHODS);

    initSuspendVars();
    loadClients();
    initializeClients();
}
