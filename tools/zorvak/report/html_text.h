// Text that the reports copy from snapshots and source files into HTML. Names and source lines come
// from outside, so every byte goes through here: as HTML text or attribute value, or as a JSON string
// inside a script element, where no "</script>" or comment opener can appear. Invalid UTF-8 becomes
// U+FFFD so a page never depends on how a browser repairs it. Stateless; safe from any thread.
#ifndef ZORVAK_REPORT_HTML_TEXT_H
#define ZORVAK_REPORT_HTML_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace zvreport {

// Escapes & < > " ' so the text is safe both between tags and inside a quoted attribute.
void appendHtmlText(std::string& out, std::string_view text);
std::string htmlText(std::string_view text);

// A JSON string literal (with its quotes) that is also safe inside <script type="application/json">:
// < > & and the two JavaScript line separators are written as \u escapes.
void appendJsonString(std::string& out, std::string_view text);

// Decimal text of an integer, for JSON arrays and data-value attributes.
void appendNumber(std::string& out, uint64_t value);

}  // namespace zvreport

#endif
