#include "system_class_probe.h"

#include <csetjmp>
#include <cstring>
#include <new>

#include "JB_ClassInfo.h"
#include "JB_ConstantPoolEntry.h"
#include "recovery_point.h"

namespace {

constexpr int kClassTag = 7;

// The model lives outside the frame that longjmp lands in, so a failed check cannot skip its
// destruction; the jump only abandons the library frames below.
bool probe(JB_ClassInfo* model, char* name, size_t capacity) {
    model->parse();
    const JB_ConstantPool& pool = model->getConstantPool();
    const JB_ConstantPoolEntry& entry = pool[model->getNameIndex()];
    if (static_cast<int>(entry.getTag()) != kClassTag) JB_error_detected();
    const char* text = entry.getClassName();
    if (text == nullptr) return false;
    size_t length = std::strlen(text);
    if (length >= capacity) return false;
    std::memcpy(name, text, length + 1);
    return true;
}

}  // namespace

bool readClassName(const uint8_t* bytes, int32_t length, char* name, size_t capacity) {
    if (bytes == nullptr || length <= 0 || capacity == 0) return false;
    JB_ClassInfo* model =
        new (std::nothrow) JB_ClassInfo(length, reinterpret_cast<char*>(const_cast<uint8_t*>(bytes)), false);
    if (model == nullptr) return false;
    void* savedWhere = where_go;
    int savedArmed = in_isValid;
    jmp_buf env;
    volatile bool ok = false;
    if (setjmp(env) == 0) {
        JB_setJumpenv(&env);
        ok = probe(model, name, capacity);
    }
    JB_setJumpenv(savedArmed ? savedWhere : nullptr);
    delete model;
    return ok;
}
