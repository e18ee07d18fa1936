// The agent's own option words: parsearg recognises each -zv_ option it knows and applies it.
// Runs only during start-up, on one thread.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "agent_config.h"
#include "ut_options.h"
#include "ut_string.h"

namespace {

// A malformed value ends the process while the VM starts: nothing useful can run with a half-read
// configuration, and the user sees which word was wrong.
[[noreturn]] void invalidValue(const char* word, char* value) {
    free(value);
    fprintf(stderr, "Invalid Zorvak value for argument %s\n", word);
    exit(1);
}

// 1 for "true", 0 for "false", -1 for anything else (including no value).
int booleanValue(const char* value) {
    if (value == nullptr) return -1;
    if (UT_strcasecmp(value, "true") == 0) return 1;
    if (UT_strcasecmp(value, "false") == 0) return 0;
    return -1;
}

struct FunctionItem {
    const char* name;
    int selector;
    uint32_t set;
    uint32_t clear;
};

constexpr uint32_t kTiming = ZVAPI_INSTR_TIMING;
constexpr uint32_t kCoverageData = ZVAPI_INSTR_COVERAGE | ZVAPI_INSTR_LINES;

const FunctionItem kFunctionItems[] = {
    {"profile", ZVAPI_FUNCTION_PROFILER, kTiming | ZVAPI_INSTR_HEAP, kCoverageData},
    {"performance", ZVAPI_FUNCTION_PROFILER, kTiming, kCoverageData},
    {"heapdump", ZVAPI_FUNCTION_PROFILER, ZVAPI_INSTR_HEAP, kCoverageData},
    {"coverage", ZVAPI_FUNCTION_COVERAGE, kCoverageData | ZVAPI_INSTR_OFFER_CLASSES,
     kTiming | ZVAPI_INSTR_HEAP},
    {"threads", ZVAPI_FUNCTION_THREADS, ZVAPI_INSTR_THREADS, 0},
    {"none", ZVAPI_FUNCTION_NONE, 0, ~0u},
};

const FunctionItem* findFunctionItem(const char* item) {
    for (const FunctionItem& f : kFunctionItems) {
        if (UT_strcasecmp(item, f.name) == 0) return &f;
    }
    return nullptr;
}

void freeValues(char** values, int count) {
    for (int i = 0; i < count; i++) free(values[i]);
    free(values);
}

void applyFunction(const char* word) {
    int count = 0;
    char** values = UT_parseOption(word, nullptr, &count);
    // All items are checked before any is applied, so an invalid list changes nothing on the way out.
    for (int i = 0; i < count; i++) {
        if (findFunctionItem(values[i]) == nullptr) {
            freeValues(values, count);
            invalidValue(word, nullptr);
        }
    }
    for (int i = 0; i < count; i++) {
        const FunctionItem* f = findFunctionItem(values[i]);
        zorvak_function = f->selector;
        AG_SetInstrumentation(f->set, f->clear);
    }
    freeValues(values, count);
}

// Makes the named file the process's descriptor fd (1 or 2).
void redirect(const char* word, int fd, const char* option) {
    char* file = UT_getOptionValue(word);
    if (file == nullptr) {
        printf("No value specified for %s\n", option);
        fflush(stdout);
        exit(1);
    }
    FILE* stream = fopen(file, "w");
    if (stream == nullptr) {
        fprintf(stderr, "Could not open file %s\n", file);
        free(file);
        return;
    }
    // Flushed first so that output written before the option still goes where it was headed.
    if (fd == 1) fflush(stdout);
    if (dup2(fileno(stream), fd) < 0) fprintf(stderr, "Couldn't duplicate %s\n", file);
    if (fd == 1) fflush(stdout);
    fclose(stream);
    free(file);
}

int vmKind() {
    return AG_GetVM();
}

// "true" gives 1, "false" 0; anything else, or no value, is invalid.
int requiredBoolean(const char* word) {
    char* value = UT_getOptionValue(word);
    int on = booleanValue(value);
    if (on < 0) invalidValue(word, value);
    free(value);
    return on;
}

void notApplicable(const char* option, const char* jdk) {
    fprintf(stderr, "%s option is not applicable to %s\n", option, jdk);
}

void applyVendor(const char* word) {
    char* value = UT_getOptionValue(word);
    if (value != nullptr && UT_strcasecmp(value, "sun") == 0) {
        vm_vendor = 1;
        vm_vendor_str = "Sun";
        free(value);
        return;
    }
    force_jvmpi = 1;
    if (value != nullptr && UT_strcasecmp(value, "ibm") == 0) {
        vm_vendor = 2;
        vm_vendor_str = "IBM";
        free(value);
        if (ibm_setup_hook != nullptr) ibm_setup_hook();
        return;
    }
    vm_vendor = 0;
    vm_vendor_str = value;  // kept for the life of the process; null when the word had no value
}

// The value-taking options that only store their value; no value is invalid.
char* requiredValue(const char* word) {
    char* value = UT_getOptionValue(word);
    if (value == nullptr) invalidValue(word, nullptr);
    return value;
}

}  // namespace

int32_t parsearg(const char* word) {
    if (word == nullptr) return 0;

    if (UT_compareOption(word, "-zv_function")) {
        applyFunction(word);
        return 1;
    }
    if (UT_compareOption(word, "-zv_snapshot_dir")) {
        char* value = requiredValue(word);
        snapshot_dir = UT_strAlloc(value, __FILE__, __LINE__);
        free(value);
        return 1;
    }
    if (UT_compareOption(word, "-zv_working_dir")) {
        char* value = requiredValue(word);
        if (chdir(value) != 0) invalidValue(word, value);
        free(value);
        return 1;
    }
    if (UT_compareOption(word, "-zv_output_file") || UT_compareOption(word, "-zv_outputfile")) {
        output_file = requiredValue(word);
        return 1;
    }
    if (UT_compareOption(word, "-zv_socket")) {
        socket_value = requiredValue(word);
        return 1;
    }
    if (UT_compareOption(word, "-zv_program_name") || UT_compareOption(word, "-zv_programname")) {
        program_name = UT_getOptionValue(word);
        return 1;
    }
    if (UT_compareOption(word, "-zv_track_natives")) {
        if (vmKind() != ZVAPI_VM_JDK11) return 1;
        int on = requiredBoolean(word);
        AG_SetInstrumentation(on ? ZVAPI_INSTR_WRAP_NATIVES : 0, on ? 0 : ZVAPI_INSTR_WRAP_NATIVES);
        return 1;
    }
    if (UT_compareOption(word, "-zv_use_kodex")) {
        if (vmKind() != ZVAPI_VM_JDK12) {
            notApplicable("-zv_use_kodex", "JDK 1.1");
            return 1;
        }
        int on = requiredBoolean(word);
        if (on)
            AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
        else
            AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS, ZVAPI_INSTR_KODEX_METHODS);
        return 1;
    }
    if (UT_compareOption(word, "-zv_usekodex")) {
        if (vmKind() != ZVAPI_VM_JDK12)
            notApplicable("-zv_usekodex", "JDK 1.1");
        else if (!force_jvmpi)
            AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
        return 1;
    }
    if (UT_compareOption(word, "-zv_use_jvmpi")) {
        if (vmKind() != ZVAPI_VM_JDK12) {
            notApplicable("-zv_use_jvmpi", "JDK 1.1");
            return 1;
        }
        if (force_jvmpi) return 1;
        int on = requiredBoolean(word);
        if (on)
            AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS, ZVAPI_INSTR_KODEX_METHODS);
        else
            AG_SetInstrumentation(ZVAPI_INSTR_KODEX_METHODS, ZVAPI_INSTR_JVMPI_METHODS);
        return 1;
    }
    if (UT_compareOption(word, "-zv_usejvmpi")) {
        if (vmKind() != ZVAPI_VM_JDK12)
            notApplicable("-zv_usejvmpi", "JDK 1.1");
        else if (!force_jvmpi)
            AG_SetInstrumentation(ZVAPI_INSTR_JVMPI_METHODS, ZVAPI_INSTR_KODEX_METHODS);
        return 1;
    }
    if (UT_compareOption(word, "-zv_wrap_native")) {
        if (vmKind() != ZVAPI_VM_JDK11) {
            notApplicable("-zv_wrap_native", "JDK 1.2");
            return 1;
        }
        int on = requiredBoolean(word);
        AG_SetInstrumentation(on ? ZVAPI_INSTR_WRAP_NATIVES : 0, on ? 0 : ZVAPI_INSTR_WRAP_NATIVES);
        return 1;
    }
    if (UT_compareOption(word, "-zv_nowrapnative")) {
        if (vmKind() != ZVAPI_VM_JDK11)
            notApplicable("-zv_nowrapnative", "JDK 1.2");
        else
            AG_SetInstrumentation(0, ZVAPI_INSTR_WRAP_NATIVES);
        return 1;
    }
    if (UT_compareOption(word, "-zv_vm_process_affinity") ||
        UT_compareOption(word, "-zv_vmprocessaffinity")) {
        // Read for compatibility; the number has no effect.
        char* value = UT_getOptionValue(word);
        if (value != nullptr) (void)strtol(value, nullptr, 10);
        free(value);
        return 1;
    }
    if (UT_compareOption(word, "-zv_stdout")) {
        redirect(word, 1, "-zv_stdout");
        return 1;
    }
    if (UT_compareOption(word, "-zv_stderr")) {
        redirect(word, 2, "-zv_stderr");
        return 1;
    }
    if (UT_compareOption(word, "-zv_vm_vendor")) {
        applyVendor(word);
        return 1;
    }
    return 0;
}
