// The scripts and style sheets that the report pages carry inline. Their sources are the files in
// assets/, embedded at build time; each is a NUL-terminated text with static storage.
#ifndef ZORVAK_REPORT_REPORT_ASSETS_H
#define ZORVAK_REPORT_REPORT_ASSETS_H

namespace zvreport {

extern const char kReportStyle[];       // assets/report.css: shared by every page
extern const char kFlameGraphStyle[];   // assets/flame_graph.css
extern const char kFlameGraphScript[];  // assets/flame_graph.js
extern const char kCoverageStyle[];     // assets/coverage.css
extern const char kTableSortScript[];   // assets/table_sort.js: sortable tables of the static pages
extern const char kHeapReportStyle[];   // assets/heap_report.css
extern const char kHeapReportScript[];  // assets/heap_report.js

}  // namespace zvreport

#endif
