/*
 * Appends the fixed parts of a page to out. The calls must follow the page's order: beginPage,
 * endHeader, the body, then endPage; a page with data calls openPageData, writes its JSON and ends
 * with closePageData, which calls endPage itself.
 */
#include "report_page.h"

#include "html_text.h"
#include "report_assets.h"

namespace zvreport {

void beginPage(std::string& out, std::string_view title, std::string_view heading, const char* pageStyle) {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    appendHtmlText(out, title);
    out += "</title>\n<style>\n";
    out += kReportStyle;
    // Comes after the shared style, so page rules win over equally specific ones there.
    if (pageStyle != nullptr) out += pageStyle;
    out += "</style>\n</head>\n<body>\n<header>\n<h1>";
    appendHtmlText(out, heading);
    out += "</h1>\n";
}

void endHeader(std::string& out) {
    out += "</header>\n<main>\n";
}

void endPage(std::string& out, const char* script) {
    out += "</main>\n";
    if (script != nullptr) {
        out += "<script>\n";
        out += script;
        out += "</script>\n";
    }
    out += "</body>\n</html>\n";
}

void openPageData(std::string& out) {
    out += "<script type=\"application/json\" id=\"zv-data\">";
}

void closePageData(std::string& out, const char* script) {
    // The data element ends before the script starts, so the script finds it complete when it
    // runs.
    out += "</script>\n";
    endPage(out, script);
}

}  // namespace zvreport
