#include "class_check.h"

#include "JB_ClassInfo.h"
#include "error_registry.h"

namespace {

// The failure the library's own recovery point left in the error registry, if any.
std::string takeFailure() {
    if (!HasError()) return "rejected";
    const errorMsg e = JB_ClearLastError();
    while (HasError()) JB_ClearLastError();
    if (e.msg == nullptr || e.msg[0] == '\0') return "rejected";
    return e.msg;
}

}  // namespace

// isValid() tells only yes or no; a second model parsed under the library's own recovery point
// leaves the failed condition in the error registry.
static std::string failedCondition(std::vector<char>& bytes) {
    while (HasError()) JB_ClearLastError();
    JB_ClassInfo probe(static_cast<long>(bytes.size()), bytes.data(), false);
    probe.parse();
    return takeFailure();
}

bool checkClass(std::vector<char>& bytes, std::string& reason) {
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    if (model.isValid()) return true;
    reason = failedCondition(bytes);
    return false;
}

bool writeClass(std::vector<char>& bytes, std::vector<char>& out, std::string& reason) {
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    if (!model.isValid()) {
        reason = failedCondition(bytes);
        return false;
    }
    const unsigned long length = model.getWriteLength();
    out.assign(length, 0);
    if (length == 0 || !model.write(length, out.data())) {
        reason = "write failed: " + takeFailure();
        return false;
    }
    return true;
}
