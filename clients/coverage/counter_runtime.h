// The coverage client's part inside the VM: the class CoverageCounters, whose bytes are built into the
// library, defined in the boot loader (so rewritten classes of every loader reach it) with its natives
// bound to the client; and reading and clearing the counter arrays it hands over. Called on Java
// threads with their own JNI environments.
#ifndef ZVCOVERAGE_COUNTER_RUNTIME_H
#define ZVCOVERAGE_COUNTER_RUNTIME_H

#include <jni.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace zvcoverage {

struct RuntimeSinks {
    void (*registerCounts)(uint32_t slot, void* array);  // array: a global reference the client keeps
    void (*caught)(int32_t method);
};

// Defines the class and binds its natives; false with why set when the VM refuses either.
bool defineCounterRuntime(JNIEnv* env, const RuntimeSinks& sinks, std::string* why);

// Adds the counters of one array to sums (as many as both have); false when the array cannot be read.
bool addCounts(JNIEnv* env, void* array, std::vector<uint64_t>& sums);
// Sets every counter of one array to 0.
void clearCounts(JNIEnv* env, void* array);

}  // namespace zvcoverage

#endif
