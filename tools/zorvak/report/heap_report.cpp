#include "heap_report.h"

#include <unordered_map>
#include <vector>

#include "html_text.h"
#include "report_assets.h"
#include "report_output.h"
#include "report_page.h"

namespace zvreport {

namespace {

// Descriptions repeat (every String is "java.lang.String"), so the page carries each text once.
class TextTable {
  public:
    uint64_t index(const std::string& text) {
        auto found = index_.find(text);
        if (found != index_.end()) return found->second;
        uint64_t at = texts_.size();
        texts_.push_back(&index_.emplace(text, at).first->first);
        return at;
    }
    void write(std::string& out) const {
        out += '[';
        for (size_t i = 0; i < texts_.size(); ++i) {
            if (i > 0) out += ',';
            appendJsonString(out, *texts_[i]);
        }
        out += ']';
    }

  private:
    std::unordered_map<std::string, uint64_t> index_;
    std::vector<const std::string*> texts_;  // point into index_, whose keys never move
};

void writeNumbers(std::string& out, const char* key, const std::vector<uint64_t>& values) {
    out += ",\"";
    out += key;
    out += "\":[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        appendNumber(out, values[i]);
    }
    out += ']';
}

// Column by column: each array holds one field of every object, index 0 the virtual root.
void writeData(std::string& out, const HeapModel& model) {
    TextTable texts;
    texts.index("");
    std::vector<uint64_t> description, rootKind, shallow, retained, dominator, towardRoot;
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
    writeNumbers(out, "description", description);
    writeNumbers(out, "rootKind", rootKind);
    writeNumbers(out, "shallow", shallow);
    writeNumbers(out, "retained", retained);
    writeNumbers(out, "dominator", dominator);
    writeNumbers(out, "towardRoot", towardRoot);
    out += '}';
}

}  // namespace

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
        "</div>\n"
        "<script type=\"application/json\" id=\"zv-data\">";
    writeData(out, model);
    out += "</script>\n";
    endPage(out, kHeapReportScript);
    return true;
}

bool writeHeapReport(const HeapModel& model, const std::string& path, std::string* error) {
    std::string page;
    return renderHeapPage(model, &page, error) && publishFile(path, page, error);
}

}  // namespace zvreport
