#include "class_roundtrip_body.h"

#include <sstream>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Enumeration.h"
#include "JB_MethodInfo.h"
#include "error_registry.h"

namespace {

bool broken(std::string* what, const char* text) {
    if (what != nullptr) *what = text;
    return false;
}

// Questions a caller may ask of any valid model; failures must come back as failures, nothing else.
void question(JB_ClassInfo& model) {
    model.getName();
    model.getSuperClassName();
    if (JB_Enumeration* names = model.getInterfaceNames()) {
        while (names->hasMoreElements()) names->nextElement();
    }
    model.findMethod("main");
    model.hasFinalizeMethod();
    model.sizeOf();
    std::ostringstream text;
    text << model;
}

bool writeModel(JB_ClassInfo& model, std::vector<char>& out) {
    const unsigned long length = model.getWriteLength();
    out.assign(length, 0);
    return length != 0 && model.write(length, out.data()) == 1;
}

}  // namespace

bool fuzzClassRoundtrip(const uint8_t* data, size_t size, std::string* what) {
    if (size == 0) return true;
    std::vector<char> input(data, data + size);
    std::vector<char> first, second;
    {
        JB_ClassInfo model(static_cast<long>(input.size()), input.data(), false);
        if (!model.isValid()) {
            while (HasError()) JB_ClearLastError();
            return true;
        }
        if (!writeModel(model, first)) return broken(what, "a valid class could not be written");
        question(model);
    }
    {
        JB_ClassInfo again(static_cast<long>(first.size()), first.data(), false);
        if (!again.isValid()) return broken(what, "the written class does not parse");
        if (!writeModel(again, second)) return broken(what, "the written class could not be written again");
    }
    while (HasError()) JB_ClearLastError();
    if (second != first) return broken(what, "the second write differs from the first");
    return true;
}
