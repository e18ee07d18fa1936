/*
 * Renders a heap model as fixed markup with empty table and list bodies, followed by a JSON block
 * of parallel columns and the page's script. Validation comes first, then the page is built
 * strictly in output order, since each step appends to the same string.
 */
#include "heap_report.h"

#include <vector>

#include "page_data.h"
#include "report_assets.h"
#include "report_output.h"
#include "report_page.h"

namespace zvreport {

namespace {

// Column by column: each array holds one field of every object, index 0 the virtual root.
void writeData(std::string& out, const HeapModel& model) {
    TextTable texts;
    texts.index("");
    std::vector<uint64_t> description, rootKind, shallow, retained, dominator, towardRoot;
    // Objects are written in model order with none left out, because dominator and towardRoot are
    // positions in that order. A dominator of 5 means entry 5 of each column; skipping or sorting
    // objects would break those links. Descriptions and root kinds go in as numbers into the
    // shared text table, so a class name that many objects have need not be repeated.
    for (const HeapObject& o : model.objects) {
        description.push_back(texts.index(o.description));
        rootKind.push_back(texts.index(o.rootKind));
        shallow.push_back(o.shallowSize);
        retained.push_back(o.retainedSize);
        dominator.push_back(o.dominator);
        towardRoot.push_back(o.towardRoot);
    }
    out += "{\"texts\":";
    texts.write(out);
    appendNumberColumn(out, "description", description);
    appendNumberColumn(out, "rootKind", rootKind);
    appendNumberColumn(out, "shallow", shallow);
    appendNumberColumn(out, "retained", retained);
    appendNumberColumn(out, "dominator", dominator);
    appendNumberColumn(out, "towardRoot", towardRoot);
    out += '}';
}

}  // namespace

// Validation covers links, not retained sizes: a model that has not been through
// computeRetainedSizes still renders, with whatever sizes it holds. On a validation failure the
// page keeps its earlier content.
bool renderHeapPage(const HeapModel& model, std::string* page, std::string* error) {
    if (!validateHeap(model, error)) return false;
    std::string& out = *page;
    out.clear();
    std::string heading = "Heap: " + model.title;
    beginPage(out, heading, heading, kHeapReportStyle);
    out += "<p class=\"zv-summary\" id=\"zv-summary\"></p>\n";
    endHeader(out);
    out +=
        "<div class=\"zv-heap\">\n<section class=\"zv-tree-pane\">\n<h2>Dominator tree</h2>\n"
        "<p class=\"zv-hint\">Objects by retained size, biggest first. Expand an object to see what it keeps "
        "alive; choose one to see its path to a GC root.</p>\n"
        "<table class=\"zv-table\" id=\"zv-dominators\">\n<thead><tr><th>Object</th>"
        "<th class=\"zv-num\">Shallow size</th><th class=\"zv-num\">Retained size</th>"
        "<th class=\"zv-num\">Retained %</th></tr></thead>\n<tbody></tbody>\n</table>\n</section>\n"
        "<section class=\"zv-path-pane\" id=\"zv-path\">\n<h2>Path to a GC root</h2>\n"
        "<p id=\"zv-path-note\">Choose an object in the tree.</p>\n<ol "
        "id=\"zv-path-list\"></ol>\n</section>\n"
        "</div>\n";
    openPageData(out);
    writeData(out, model);
    closePageData(out, kHeapReportScript);
    return true;
}

// The renderer is passed as a function, leaving publishPage to call it and deal with the path.
bool writeHeapReport(const HeapModel& model, const std::string& path, std::string* error) {
    return publishPage(renderHeapPage, model, path, error);
}

}  // namespace zvreport
