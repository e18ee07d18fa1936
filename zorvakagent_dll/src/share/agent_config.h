// Start-up configuration of the agent: the option words, the function selector, the flag word, the
// option values and the loaded client libraries. Written once by start-up on the VM's loading thread
// before any other thread runs, then only read; the flag word alone may change later (atomically).
#ifndef ZV_AGENT_CONFIG_H
#define ZV_AGENT_CONFIG_H

#include "zvapi.h"

// Each list holds at most this many words; the entry after the last one is always null.
constexpr int kMaxOptionWords = 99;

extern char* zorvak_args[kMaxOptionWords + 1];
extern char* passed_args[kMaxOptionWords + 1];
extern int32_t num_passed;
extern int32_t zorvak_function;  // ZVAPI_FUNCTION_*
extern ZVAPI_Interface* zvapi_interface;
extern char* output_file;
extern char* snapshot_dir;
extern char* program_name;
extern char* socket_value;

// Vendor set-up for "-zv_vm_vendor=ibm". The profiler-interface adapter installs it before it calls
// AG_Initialize; until it does, the IBM choice only sets the vendor globals and force_jvmpi.
extern void (*ibm_setup_hook)(void);

// Called after each change of the flag word once the VM adapter has started (it installs the hook at
// the end of its start-up), so that the events the word selects can follow it; runs on the changing
// thread.
extern void (*instrumentation_hook)(void);

#endif
