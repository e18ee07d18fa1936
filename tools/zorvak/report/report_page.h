// The frame every report page shares: doctype, character set, a content policy that lets the page
// run only its own inline script and style and fetch nothing, the title and the heading.
// Stateless; safe from any thread.
#ifndef ZORVAK_REPORT_REPORT_PAGE_H
#define ZORVAK_REPORT_REPORT_PAGE_H

#include <string>
#include <string_view>

namespace zvreport {

// Opens the page up to and including <body><header><h1>heading</h1>; the header stays open for the
// caller's controls. title and heading are plain text and are escaped here.
void beginPage(std::string& out, std::string_view title, std::string_view heading, const char* pageStyle);

// Closes the header and opens <main>.
void endHeader(std::string& out);

// Closes <main> and the page; script (may be null) is appended inline before </body>.
void endPage(std::string& out, const char* script);

// A page whose script draws it from data in the page: openPageData starts the element that holds the
// data (JSON, id "zv-data") for the caller to write; closePageData ends it and the page, as endPage.
void openPageData(std::string& out);
void closePageData(std::string& out, const char* script);

}  // namespace zvreport

#endif
