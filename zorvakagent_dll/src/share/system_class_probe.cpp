#include "system_class_probe.h"

#include <cstring>
#include <new>

#include "JB_ClassInfo.h"
#include "JB_ConstantPoolEntry.h"
#include "error_registry.h"
#include "recovery_point.h"

namespace {

struct Probe {
    JB_ClassInfo* model;
    char* name;
    size_t capacity;
    bool found;
};

// Runs under the library's recovery point; its frame holds only plain values, so a failed check skips
// nothing. The model lives in the caller's frame and is destroyed there either way.
void readName(void* context) {
    Probe& p = *static_cast<Probe*>(context);
    p.model->parse();
    const JB_ConstantPoolEntry& entry = p.model->getConstantPool()[p.model->getNameIndex()];
    if (entry.getTag() != CONSTANT_Class) return;
    const char* text = entry.getClassName();
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    if (length >= p.capacity) return;
    std::memcpy(p.name, text, length + 1);
    p.found = true;
}

}  // namespace

bool readClassName(const uint8_t* bytes, int32_t length, char* name, size_t capacity) {
    if (bytes == nullptr || length <= 0 || capacity == 0) return false;
    JB_ClassInfo* model =
        new (std::nothrow) JB_ClassInfo(length, reinterpret_cast<char*>(const_cast<uint8_t*>(bytes)), false);
    if (model == nullptr) return false;
    Probe probe{model, name, capacity, false};
    // A refused class leaves its one failure record; the probe's answer is all the caller needs.
    if (!JB_runRecoverable(readName, &probe) && HasError()) JB_ClearLastError();
    delete model;
    return probe.found;
}
