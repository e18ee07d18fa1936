/*
 * Parses class-file type texts from left to right and writes them in Java source form. Everything
 * rests on readFieldType, which consumes one type and moves a shared position past it, so a caller
 * can read several types in a row and then check that nothing is left over. Class names that do
 * not parse fall back to a plain swap of '/' for '.', while a bad parameter list is reported as
 * false.
 */
#include "java_display_name.h"

namespace zvjava {

namespace {

// Arrays deeper than this are not valid class-file types.
constexpr size_t kMaxArrayDimensions = 255;

// Null means "not a primitive". That covers 'L' and also 'V', so void is refused as a parameter or
// array element and is accepted only as a return type, by javaParameterList.
const char* primitiveName(char code) {
    switch (code) {
        case 'B':
            return "byte";
        case 'C':
            return "char";
        case 'D':
            return "double";
        case 'F':
            return "float";
        case 'I':
            return "int";
        case 'J':
            return "long";
        case 'S':
            return "short";
        case 'Z':
            return "boolean";
        default:
            return nullptr;
    }
}

std::string dotted(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '/') c = '.';
    }
    return out;
}

// Reads one field type at text[at] into out and moves at past it; false when there is none.
bool readFieldType(std::string_view text, size_t& at, std::string& out) {
    // The brackets come first in a descriptor but last in Java, so they are counted here and
    // written after the element type: "[[I" gives two dimensions and then "int[][]".
    size_t dimensions = 0;
    while (at < text.size() && text[at] == '[') {
        ++dimensions;
        ++at;
    }
    // A text of brackets alone, such as "[[", ends here; without the length check the next line
    // would read past the end.
    if (dimensions > kMaxArrayDimensions || at >= text.size()) return false;
    if (const char* primitive = primitiveName(text[at])) {
        out += primitive;
        ++at;
    } else if (text[at] == 'L') {
        size_t end = text.find(';', at + 1);
        if (end == std::string_view::npos || end == at + 1) return false;
        std::string_view name = text.substr(at + 1, end - at - 1);
        // A bracket or parenthesis inside the name means that the ';' found belongs to a later
        // type.
        if (name.find_first_of("[(") != std::string_view::npos) return false;
        out += dotted(name);
        at = end + 1;
    } else {
        return false;
    }
    for (size_t i = 0; i < dimensions; ++i) out += "[]";
    return true;
}

}  // namespace

std::string javaClassName(std::string_view name) {
    // A class called Long also starts with 'L', so the closing ';' is needed too before the text
    // is read as a descriptor.
    if (!name.empty() && (name[0] == '[' || (name[0] == 'L' && name.back() == ';'))) {
        std::string out;
        size_t at = 0;
        if (readFieldType(name, at, out) && at == name.size()) return out;
    }
    return dotted(name);
}

bool javaParameterList(std::string_view descriptor, std::string* out) {
    if (descriptor.empty() || descriptor[0] != '(') return false;
    // The list is built apart from out because a failure can come after some types are already
    // written. "(I[J)V" passes through "(int" and "(int, long[]" before the ')' is added.
    std::string list = "(";
    size_t at = 1;
    bool first = true;
    while (at < descriptor.size() && descriptor[at] != ')') {
        if (!first) list += ", ";
        first = false;
        if (!readFieldType(descriptor, at, list)) return false;
    }
    if (at >= descriptor.size()) return false;
    ++at;
    // With "()" there is nothing left and the return type is skipped; "()V" must end right after
    // the 'V', so "()VI" is refused.
    if (at < descriptor.size()) {
        std::string ignored;
        if (descriptor[at] == 'V') {
            ++at;
        } else if (!readFieldType(descriptor, at, ignored)) {
            return false;
        }
        if (at != descriptor.size()) return false;
    }
    *out = list + ")";
    return true;
}

std::string javaMethodInClass(std::string_view methodName, std::string_view descriptor) {
    std::string out(methodName), parameters;
    if (javaParameterList(descriptor, &parameters)) {
        out += parameters;
    } else {
        out += descriptor;
    }
    return out;
}

std::string javaMethodName(std::string_view className, std::string_view methodName,
                           std::string_view descriptor) {
    std::string out = javaClassName(className);
    if (!out.empty()) out += '.';
    return out + javaMethodInClass(methodName, descriptor);
}

std::string javaPackageName(std::string_view className) {
    std::string name = javaClassName(className);
    // Brackets go before the last dot is looked for: "[Ljava/lang/String;" becomes
    // "java.lang.String[]", then "java.lang.String", then "java.lang". "[I" leaves "int", which
    // has no dot and so no package.
    size_t brackets = name.find('[');
    if (brackets != std::string::npos) name.erase(brackets);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(0, dot);
}

}  // namespace zvjava
