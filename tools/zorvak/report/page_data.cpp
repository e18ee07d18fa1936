/*
 * Builds the JSON pieces of a page's data: a text table where a repeated text keeps its first
 * index, and number columns appended as object members.
 */
#include "page_data.h"

#include "html_text.h"

namespace zvreport {

uint64_t TextTable::index(const std::string& text) {
    auto found = index_.find(text);
    if (found != index_.end()) return found->second;
    uint64_t at = texts_.size();
    // The map owns the string and the vector points at its key, so erasing an entry would leave a
    // dangling pointer.
    texts_.push_back(&index_.emplace(text, at).first->first);
    return at;
}

void TextTable::write(std::string& out) const {
    out += '[';
    for (size_t i = 0; i < texts_.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, *texts_[i]);
    }
    out += ']';
}

void appendNumberColumn(std::string& out, const char* key, const std::vector<uint64_t>& values) {
    out += ",\"";
    out += key;
    out += "\":[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        appendNumber(out, values[i]);
    }
    out += ']';
}

}  // namespace zvreport
