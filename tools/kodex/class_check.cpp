#include "class_check.h"

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_MethodInfo.h"
#include "error_registry.h"
#include "recovery_point.h"

namespace {

// The failure the library's recovery point left in the error registry, if any; empties the registry.
std::string takeFailure() {
    if (!HasError()) return "rejected";
    const errorMsg e = JB_ClearLastError();
    while (HasError()) JB_ClearLastError();
    if (e.msg == nullptr || e.msg[0] == '\0') return "rejected";
    return e.msg;
}

struct CodeWalk {
    JB_ClassInfo* model;
    const char* method;  // the method being read when a check failed
};

// Reads every method body down to its instructions and blocks, which isValid leaves unread.
void readEveryBody(void* context) {
    CodeWalk& walk = *static_cast<CodeWalk*>(context);
    JB_Enumeration* methods = walk.model->getMethods();
    while (methods->hasMoreElements()) {
        JB_MethodInfo* m = static_cast<JB_MethodInfo*>(methods->nextElement());
        if (!m->hasCode()) continue;
        walk.method = m->getName();
        m->getCode()->parseBasicBlocks();
    }
    walk.method = nullptr;
}

// True when the model parses fully, every body included; reason says why not.
bool readModel(JB_ClassInfo& model, std::string& reason) {
    while (HasError()) JB_ClearLastError();
    if (!model.isValid()) {
        reason = takeFailure();
        return false;
    }
    CodeWalk walk{&model, nullptr};
    if (JB_runRecoverable(readEveryBody, &walk)) return true;
    reason = takeFailure();
    if (walk.method != nullptr) reason = std::string("method ") + walk.method + ": " + reason;
    return false;
}

}  // namespace

bool checkClass(std::vector<char>& bytes, std::string& reason) {
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    return readModel(model, reason);
}

bool writeClass(std::vector<char>& bytes, std::vector<char>& out, std::string& reason) {
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    while (HasError()) JB_ClearLastError();
    if (!model.isValid()) {
        reason = takeFailure();
        return false;
    }
    const unsigned long length = model.getWriteLength();
    // The writer fills every byte: a buffer kept from the last class is not cleared first.
    out.resize(length);
    if (length == 0 || !model.write(length, out.data())) {
        reason = "write failed: " + takeFailure();
        return false;
    }
    return true;
}
