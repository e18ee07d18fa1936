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

void applySnapshotDir(const char*, char* value) {
    snapshot_dir = UT_strAlloc(value, __FILE__, __LINE__);
    free(value);
}

void applyWorkingDir(const char* word, char* value) {
    if (chdir(value) != 0) invalidValue(word, value);
    free(value);
}

void applyStdout(const char* word) {
    redirect(word, 1, "-zv_stdout");
}
void applyStderr(const char* word) {
    redirect(word, 2, "-zv_stderr");
}

// Read for compatibility; the number has no effect.
void applyAffinity(const char*, char* value) {
    if (value != nullptr) (void)strtol(value, nullptr, 10);
    free(value);
}

struct FlagChange {
    uint32_t set;
    uint32_t clear;
};

enum class Kind {
    kWord,     // the handler reads the whole word itself
    kFlag,     // no value: the flag change `on`
    kBoolean,  // "true" or "false" required: `on` or `off`
    kValue,    // the value (invalid when required and missing) goes to *target or to the value handler
};

// One option word. An option for one VM kind only is, on the others, refused with the not-applicable
// message naming notApplicableTo, or (notApplicableTo null) consumed and ignored.
struct OptionRow {
    const char* name;
    const char* alias;  // a second spelling, or null
    Kind kind;
    int32_t vm = 0;  // the VM kind it applies to; 0 for all
    const char* notApplicableTo = nullptr;
    bool ignoredWhenForced = false;  // nothing at all while force_jvmpi is set, not even the value's check
    FlagChange on{}, off{};
    bool required = false;
    char** target = nullptr;  // kValue: where the value is stored, when there is no value handler
    void (*wordHandler)(const char* word) = nullptr;
    void (*valueHandler)(const char* word, char* value) = nullptr;  // owns the value
};

OptionRow wordOption(const char* name, void (*handler)(const char*)) {
    OptionRow row{name, nullptr, Kind::kWord};
    row.wordHandler = handler;
    return row;
}

OptionRow storeOption(const char* name, const char* alias, bool required, char** target) {
    OptionRow row{name, alias, Kind::kValue};
    row.required = required;
    row.target = target;
    return row;
}

OptionRow valueOption(const char* name, const char* alias, bool required,
                      void (*handler)(const char*, char*)) {
    OptionRow row{name, alias, Kind::kValue};
    row.required = required;
    row.valueHandler = handler;
    return row;
}

OptionRow flagOption(const char* name, int32_t vm, const char* notApplicableTo, bool ignoredWhenForced,
                     FlagChange on) {
    OptionRow row{name, nullptr, Kind::kFlag, vm, notApplicableTo, ignoredWhenForced, on};
    return row;
}

OptionRow booleanOption(const char* name, int32_t vm, const char* notApplicableTo, bool ignoredWhenForced,
                        FlagChange on, FlagChange off) {
    OptionRow row{name, nullptr, Kind::kBoolean, vm, notApplicableTo, ignoredWhenForced, on, off};
    return row;
}

constexpr uint32_t kKodex = ZVAPI_INSTR_KODEX_METHODS;
constexpr uint32_t kJvmpi = ZVAPI_INSTR_JVMPI_METHODS;
constexpr uint32_t kWrap = ZVAPI_INSTR_WRAP_NATIVES;
constexpr FlagChange kKodexMethods{kKodex, kJvmpi};
constexpr FlagChange kJvmpiMethods{kJvmpi, kKodex};
constexpr FlagChange kWrapOn{kWrap, 0};
constexpr FlagChange kWrapOff{0, kWrap};
constexpr bool kRequired = true;
constexpr bool kForcedIgnores = true;
const char* const kJdk11 = "JDK 1.1";
const char* const kJdk12 = "JDK 1.2";

const OptionRow kOptionRows[] = {
    wordOption("-zv_function", applyFunction),
    valueOption("-zv_snapshot_dir", nullptr, kRequired, applySnapshotDir),
    valueOption("-zv_working_dir", nullptr, kRequired, applyWorkingDir),
    storeOption("-zv_output_file", "-zv_outputfile", kRequired, &output_file),
    storeOption("-zv_socket", nullptr, kRequired, &socket_value),
    storeOption("-zv_program_name", "-zv_programname", !kRequired, &program_name),
    booleanOption("-zv_track_natives", ZVAPI_VM_JDK11, nullptr, false, kWrapOn, kWrapOff),
    booleanOption("-zv_use_kodex", ZVAPI_VM_JDK12, kJdk11, false, kKodexMethods, kJvmpiMethods),
    flagOption("-zv_usekodex", ZVAPI_VM_JDK12, kJdk11, kForcedIgnores, kKodexMethods),
    booleanOption("-zv_use_jvmpi", ZVAPI_VM_JDK12, kJdk11, kForcedIgnores, kJvmpiMethods, kKodexMethods),
    flagOption("-zv_usejvmpi", ZVAPI_VM_JDK12, kJdk11, kForcedIgnores, kJvmpiMethods),
    booleanOption("-zv_wrap_native", ZVAPI_VM_JDK11, kJdk12, false, kWrapOn, kWrapOff),
    flagOption("-zv_nowrapnative", ZVAPI_VM_JDK11, kJdk12, false, kWrapOff),
    valueOption("-zv_vm_process_affinity", "-zv_vmprocessaffinity", !kRequired, applyAffinity),
    wordOption("-zv_stdout", applyStdout),
    wordOption("-zv_stderr", applyStderr),
    wordOption("-zv_vm_vendor", applyVendor),
};

bool names(const OptionRow& row, const char* word) {
    return UT_compareOption(word, row.name) || (row.alias != nullptr && UT_compareOption(word, row.alias));
}

void change(FlagChange flags) {
    AG_SetInstrumentation(flags.set, flags.clear);
}

void applyValue(const OptionRow& row, const char* word) {
    char* value = row.required ? requiredValue(word) : UT_getOptionValue(word);
    if (row.valueHandler != nullptr)
        row.valueHandler(word, value);
    else
        *row.target = value;  // kept for the life of the process
}

void apply(const OptionRow& row, const char* word) {
    if (row.vm != 0 && vmKind() != row.vm) {
        if (row.notApplicableTo != nullptr) notApplicable(row.name, row.notApplicableTo);
        return;
    }
    if (row.ignoredWhenForced && force_jvmpi) return;
    switch (row.kind) {
        case Kind::kWord:
            row.wordHandler(word);
            return;
        case Kind::kFlag:
            change(row.on);
            return;
        case Kind::kBoolean:
            change(requiredBoolean(word) ? row.on : row.off);
            return;
        case Kind::kValue:
            applyValue(row, word);
            return;
    }
}

}  // namespace

// One table of option words drives the parse; a word that names no row goes to the clients.
int32_t parsearg(const char* word) {
    if (word == nullptr) return 0;
    for (const OptionRow& row : kOptionRows) {
        if (!names(row, word)) continue;
        apply(row, word);
        return 1;
    }
    return 0;
}
