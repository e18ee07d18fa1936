/*
 * Turns a coverage model into a set of HTML pages in memory and passes them on to be published as
 * a folder. A first pass over the model checks the source file indexes, merges line hits per class
 * and per source file, and adds up the counts for packages and the whole model. The page builders
 * then read those figures by the same package, class and file indexes the model uses, so the first
 * pass has to finish before a page is built. Page names come from model positions rather than from
 * the sorted order of the tables, which keeps links and pages in step.
 */
#include "coverage_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "html_text.h"
#include "report_assets.h"
#include "report_page.h"

namespace zvreport {

namespace {

// Hits by line number, for the lines that hold code.
using LineHits = std::map<int32_t, uint64_t>;

// Keeps covered at or below total: lineCounter raises total for each line it sees, and add sums
// both sides alike. The missed columns rely on this, since total - covered is unsigned and would
// wrap otherwise.
struct Counter {
    uint64_t covered = 0;
    uint64_t total = 0;
    void add(const Counter& other) {
        covered += other.covered;
        total += other.total;
    }
};

// Line and method counts travel together, but they are merged differently for source files; see
// summarise.
struct Coverage {
    Counter lines;
    Counter methods;
    void add(const Coverage& other) {
        lines.add(other.lines);
        methods.add(other.methods);
    }
};

// Merges a method's lines into a map that may already hold lines of other methods. A line with 0
// hits still gets an entry, which is what marks it as code that did not run.
void addLines(LineHits& into, const CoverageMethod& method) {
    for (const CoverageLine& line : method.lines) {
        uint64_t& hits = into[line.line];
        // The sum stops at UINT64_MAX instead of wrapping, because a wrapped sum could come out as
        // 0 and turn a covered line into a missed one.
        hits = hits > UINT64_MAX - line.hits ? UINT64_MAX : hits + line.hits;
    }
}

// A method with a call count of 0 still counts as covered when one of its lines has hits, so the
// method figures do not contradict the line figures.
bool methodCovered(const CoverageMethod& method) {
    if (method.calls > 0) return true;
    for (const CoverageLine& line : method.lines) {
        if (line.hits > 0) return true;
    }
    return false;
}

// Expects merged lines: each map entry counts once, however many methods contributed to it.
// Entries {10: 3, 11: 0, 12: 1} give 2 covered of 3.
Counter lineCounter(const LineHits& lines) {
    Counter counter;
    for (const auto& line : lines) {
        ++counter.total;
        if (line.second > 0) ++counter.covered;
    }
    return counter;
}

// Gives the CSS class for a line's row. A line missing from the map holds no code, while one
// present with 0 hits was missed; the two must not be confused.
const char* lineState(const LineHits& lines, int32_t line) {
    auto found = lines.find(line);
    if (found == lines.end()) return "zv-nocode";
    return found->second > 0 ? "zv-covered" : "zv-missed";
}

// For display; the tables sort by the raw name, so the default package sorts as an empty string.
std::string packageLabel(const CoveragePackage& package) {
    return package.name.empty() ? "(default package)" : package.name;
}

// The simple name of a class: what follows its package.
std::string classLabel(const CoveragePackage& package, const CoverageClass& cls) {
    // The length test leaves at least one character after the dot, and the dot test stops package
    // java.lang from matching java.language.Foo. With java.lang, java.lang.String becomes String;
    // a name that does not fit is shown whole.
    if (!package.name.empty() && cls.name.size() > package.name.size() + 1 &&
        cls.name.compare(0, package.name.size(), package.name) == 0 && cls.name[package.name.size()] == '.') {
        return cls.name.substr(package.name.size() + 1);
    }
    return cls.name;
}

// Per mille, rounded down so that an incomplete coverage never shows as 100.0%.
uint64_t perMille(const Counter& c) {
    // The zero test prevents a division by zero. For 1999 of 2000 the result is 999, shown as
    // 99.9%.
    return c.total == 0 ? 0 : c.covered * 1000 / c.total;
}

void appendPercentCell(std::string& out, const Counter& c) {
    // Nothing to measure is not the same as 0% covered, so the cell says n/a and carries the sort
    // value -1, below the real range of 0 to 1000.
    if (c.total == 0) {
        out += "<td class=\"zv-bar-cell\" data-value=\"-1\"><span class=\"zv-bar zv-empty\"></span>n/a</td>";
        return;
    }
    // One per mille figure serves as sort value, bar width and text: 873 gives data-value 873, a
    // width of 87.3% and the text 87.3%. It is at most 1000, so the finished cell fits the buffer.
    uint64_t pm = perMille(c);
    char text[256];
    std::snprintf(
        text, sizeof text,
        "<td class=\"zv-bar-cell\" data-value=\"%llu\"><span class=\"zv-bar\"><span class=\"zv-bar-fill\" "
        "style=\"width:%llu.%llu%%\"></span></span>%llu.%llu%%</td>",
        static_cast<unsigned long long>(pm), static_cast<unsigned long long>(pm / 10),
        static_cast<unsigned long long>(pm % 10), static_cast<unsigned long long>(pm / 10),
        static_cast<unsigned long long>(pm % 10));
    out += text;
}

// Writes the value twice, as the sort key in data-value and as the visible text.
void appendNumberCell(std::string& out, uint64_t value) {
    out += "<td class=\"zv-num\" data-value=\"";
    appendNumber(out, value);
    out += "\">";
    appendNumber(out, value);
    out += "</td>";
}

// Writes six cells in the order of kCoverageHeaders. A column added, removed or moved here needs
// the same change there, or figures end up under the wrong heading.
void appendCoverageCells(std::string& out, const Coverage& c) {
    appendPercentCell(out, c.lines);
    appendNumberCell(out, c.lines.total - c.lines.covered);
    appendNumberCell(out, c.lines.total);
    appendPercentCell(out, c.methods);
    appendNumberCell(out, c.methods.total - c.methods.covered);
    appendNumberCell(out, c.methods.total);
}

// Shared by the package, class and source file tables; the method table on a class page has its
// own headings and cells.
const char kCoverageHeaders[] =
    "<th data-sort=\"num\">Line coverage</th><th data-sort=\"num\" class=\"zv-num\">Missed lines</th>"
    "<th data-sort=\"num\" class=\"zv-num\">Lines</th><th data-sort=\"num\">Method coverage</th>"
    "<th data-sort=\"num\" class=\"zv-num\">Missed methods</th><th data-sort=\"num\" "
    "class=\"zv-num\">Methods</th>";

// Both the address and the text go through appendHtmlText, so callers pass them unescaped;
// escaping beforehand would escape twice.
void appendLink(std::string& out, const std::string& href, const std::string& text) {
    out += "<a href=\"";
    appendHtmlText(out, href);
    out += "\">";
    appendHtmlText(out, text);
    out += "</a>";
}

// Four numbers of up to 20 digits plus the fixed text come to fewer than 200 bytes, so the line is
// not cut off. Longer wording needs a new look at the buffer size.
void appendSummary(std::string& out, const Coverage& c) {
    char text[200];
    std::snprintf(
        text, sizeof text,
        "<p class=\"zv-summary\" id=\"zv-summary\">Lines: %llu of %llu covered. Methods: %llu of %llu "
        "covered.</p>\n",
        static_cast<unsigned long long>(c.lines.covered), static_cast<unsigned long long>(c.lines.total),
        static_cast<unsigned long long>(c.methods.covered), static_cast<unsigned long long>(c.methods.total));
    out += text;
}

// Holds the figures for one rendering. summarise adds to figures_ and total_ without resetting
// them, so an object is meant for a single call of render.
class CoveragePages {
  public:
    // Keeps a reference, so the model must outlive this object and stay unchanged while it
    // renders.
    explicit CoveragePages(const CoverageModel& model) : model_(model) {}

    // The figures come first because the page builders index into them. When the model is
    // rejected, pages is left as the caller passed it; otherwise its old content is replaced.
    bool render(std::vector<ReportPage>* pages, std::string* error) {
        if (!summarise(error)) return false;
        pages->clear();
        pages->push_back({"index.html", indexPage()});
        for (size_t p = 0; p < model_.packages.size(); ++p) {
            pages->push_back({packagePage(p), packageContent(p)});
            const CoveragePackage& package = model_.packages[p];
            for (size_t c = 0; c < package.classes.size(); ++c)
                pages->push_back({classPage(p, c), classContent(p, c)});
            for (size_t f = 0; f < package.sourceFiles.size(); ++f) {
                // A file that was not found gets no page but keeps its number: if the second of
                // three files is missing, source-1.html and source-3.html are made. The link code
                // tests found as well, so nothing points to the gap.
                if (package.sourceFiles[f].found) pages->push_back({sourcePage(p, f), sourceContent(p, f)});
            }
        }
        return true;
    }

  private:
    // The figures of one package. classes and classLines run parallel to the package's classes,
    // files and fileLines to its sourceFiles, so an index into the model is valid here too.
    struct PackageFigures {
        Coverage coverage;
        std::vector<Coverage> classes;
        std::vector<LineHits> classLines;
        std::vector<Coverage> files;
        std::vector<LineHits> fileLines;
        size_t firstClass = 0;  // numbers of the class and source pages
        size_t firstSource = 0;
    };

    // Fills figures_ and total_ in one pass, and fails with a message at the first class whose
    // source file index is out of range. Later code uses these indexes unchecked and depends on
    // that test.
    bool summarise(std::string* error) {
        size_t classes = 0, sources = 0;
        figures_.resize(model_.packages.size());
        for (size_t p = 0; p < model_.packages.size(); ++p) {
            const CoveragePackage& package = model_.packages[p];
            PackageFigures& fig = figures_[p];
            // The number of classes in the packages before this one, taken before this package's
            // own are added; firstSource works the same way.
            fig.firstClass = classes;
            fig.firstSource = sources;
            classes += package.classes.size();
            sources += package.sourceFiles.size();
            fig.files.resize(package.sourceFiles.size());
            fig.fileLines.resize(package.sourceFiles.size());
            for (const CoverageClass& cls : package.classes) {
                // -1 is allowed and means no source file. The size is cast to a signed type
                // because comparing -1 with a size_t would turn it into a huge number and reject
                // the class.
                if (cls.sourceFile < -1 ||
                    cls.sourceFile >= static_cast<int64_t>(package.sourceFiles.size())) {
                    *error = "class " + cls.name + " names source file " + std::to_string(cls.sourceFile) +
                             " of a package that has " + std::to_string(package.sourceFiles.size());
                    return false;
                }
                LineHits lines;
                Coverage coverage;
                for (const CoverageMethod& method : cls.methods) {
                    addLines(lines, method);
                    ++coverage.methods.total;
                    if (methodCovered(method)) ++coverage.methods.covered;
                }
                coverage.lines = lineCounter(lines);
                fig.coverage.add(coverage);
                // A class without a source file counts towards its package and the total but
                // appears in no file's figures.
                if (cls.sourceFile >= 0) {
                    LineHits& fileLines = fig.fileLines[static_cast<size_t>(cls.sourceFile)];
                    for (const auto& line : lines) {
                        uint64_t& hits = fileLines[line.first];
                        hits = hits > UINT64_MAX - line.second ? UINT64_MAX : hits + line.second;
                    }
                    // Methods can be added class by class, as each belongs to one class. Lines
                    // cannot, because classes may share them, so they wait until the file's map is
                    // complete.
                    fig.files[static_cast<size_t>(cls.sourceFile)].methods.add(coverage.methods);
                }
                fig.classes.push_back(coverage);
                // Moves the map away, so it has to come after the last use of lines. The push for
                // each class in turn keeps the position equal to the class index.
                fig.classLines.push_back(std::move(lines));
            }
            // Runs after the class loop, when the hits of the package's classes have been merged
            // into each file's map.
            for (size_t f = 0; f < fig.files.size(); ++f) fig.files[f].lines = lineCounter(fig.fileLines[f]);
            total_.add(fig.coverage);
        }
        return true;
    }

    static std::string packagePage(size_t p) { return "package-" + std::to_string(p + 1) + ".html"; }
    // Class numbers run on through the whole model: with 3 classes in the first package, the
    // second has firstClass 3 and its first class gets class-4.html.
    std::string classPage(size_t p, size_t c) const {
        return "class-" + std::to_string(figures_[p].firstClass + c + 1) + ".html";
    }
    std::string sourcePage(size_t p, size_t f) const {
        return "source-" + std::to_string(figures_[p].firstSource + f + 1) + ".html";
    }

    // Starts a page. The builders then add the crumbs, if there are any, call endHeader, write the
    // body and finish with endPage, in that order.
    void begin(std::string& out, const std::string& heading) const {
        std::string title = heading + " - coverage of " + model_.title;
        beginPage(out, title, heading, kCoverageStyle);
    }

    // A null last means the package page itself, so the package name ends the trail as plain text.
    // Otherwise the package becomes a link and last, the current page's name, ends the trail.
    void crumbs(std::string& out, size_t p, const std::string* last) const {
        out += "<nav class=\"zv-crumbs\">";
        appendLink(out, "index.html", "All packages");
        out += " \xE2\x80\xBA ";
        if (last == nullptr) {
            appendHtmlText(out, packageLabel(model_.packages[p]));
        } else {
            appendLink(out, packagePage(p), packageLabel(model_.packages[p]));
            out += " \xE2\x80\xBA ";
            appendHtmlText(out, *last);
        }
        out += "</nav>\n";
    }

    std::string indexPage() const {
        std::string out;
        begin(out, "Coverage: " + model_.title);
        endHeader(out);
        appendSummary(out, total_);
        out +=
            "<table class=\"zv-table zv-sortable\" id=\"zv-packages\">\n<thead><tr>"
            "<th data-sort=\"text\" aria-sort=\"ascending\">Package</th>"
            "<th data-sort=\"num\" class=\"zv-num\">Classes</th>";
        out += kCoverageHeaders;
        out += "</tr></thead>\n<tbody>\n";
        // Rows follow the names, but p remains the model index, so page names and figures still
        // belong to the right package.
        for (size_t p : sortedPackages()) {
            const CoveragePackage& package = model_.packages[p];
            out += "<tr><td class=\"zv-name\" data-value=\"";
            appendHtmlText(out, package.name);
            out += "\">";
            appendLink(out, packagePage(p), packageLabel(package));
            out += "</td>";
            appendNumberCell(out, package.classes.size());
            appendCoverageCells(out, figures_[p].coverage);
            out += "</tr>\n";
        }
        out += "</tbody>\n<tfoot><tr><td>Total</td>";
        // Coverage holds no class count, so the footer adds it up from the model.
        size_t classes = 0;
        for (const CoveragePackage& package : model_.packages) classes += package.classes.size();
        appendNumberCell(out, classes);
        appendCoverageCells(out, total_);
        out += "</tr></tfoot>\n</table>\n";
        endPage(out, kTableSortScript);
        return out;
    }

    // Sorts indexes instead of packages: the model is const, and positions in it determine page
    // names and figures. Equal names keep their model order, which makes the output repeatable.
    std::vector<size_t> sortedPackages() const {
        std::vector<size_t> order(model_.packages.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return model_.packages[a].name < model_.packages[b].name;
        });
        return order;
    }

    std::string packageContent(size_t p) const {
        const CoveragePackage& package = model_.packages[p];
        const PackageFigures& fig = figures_[p];
        std::string out;
        begin(out, "Package " + packageLabel(package));
        crumbs(out, p, nullptr);
        endHeader(out);
        appendSummary(out, fig.coverage);
        out +=
            "<h2>Classes</h2>\n<table class=\"zv-table zv-sortable\" id=\"zv-classes\">\n<thead><tr>"
            "<th data-sort=\"text\" aria-sort=\"ascending\">Class</th><th data-sort=\"text\">Source "
            "file</th>";
        out += kCoverageHeaders;
        out += "</tr></thead>\n<tbody>\n";
        // Again a sorted list of indexes, so that c can be used for classPage and fig.classes as
        // well as for the model.
        std::vector<size_t> order(package.classes.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return package.classes[a].name < package.classes[b].name;
        });
        for (size_t c : order) {
            const CoverageClass& cls = package.classes[c];
            out += "<tr><td class=\"zv-name\">";
            appendLink(out, classPage(p, c), classLabel(package, cls));
            out += "</td><td class=\"zv-name\">";
            // Three cases: no file named, a file with a page to link to, and a file that was named
            // but not found, which is shown as plain text.
            if (cls.sourceFile < 0) {
                out += "(none)";
            } else {
                const CoverageSourceFile& file = package.sourceFiles[static_cast<size_t>(cls.sourceFile)];
                if (file.found) {
                    appendLink(out, sourcePage(p, static_cast<size_t>(cls.sourceFile)), file.name);
                } else {
                    appendHtmlText(out, file.name);
                    out += " (not found)";
                }
            }
            out += "</td>";
            appendCoverageCells(out, fig.classes[c]);
            out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n";
        // The table is left out when the package's classes name no source files.
        if (!package.sourceFiles.empty()) {
            out +=
                "<h2>Source files</h2>\n<table class=\"zv-table zv-sortable\" id=\"zv-sources\">\n<thead><tr>"
                "<th data-sort=\"text\" aria-sort=\"ascending\">Source file</th>";
            out += kCoverageHeaders;
            out += "</tr></thead>\n<tbody>\n";
            std::vector<size_t> files(package.sourceFiles.size());
            for (size_t i = 0; i < files.size(); ++i) files[i] = i;
            std::stable_sort(files.begin(), files.end(), [&](size_t a, size_t b) {
                return package.sourceFiles[a].name < package.sourceFiles[b].name;
            });
            for (size_t f : files) {
                const CoverageSourceFile& file = package.sourceFiles[f];
                out += "<tr><td class=\"zv-name\">";
                if (file.found) {
                    appendLink(out, sourcePage(p, f), file.name);
                } else {
                    appendHtmlText(out, file.name);
                    out += " (not found)";
                }
                out += "</td>";
                appendCoverageCells(out, fig.files[f]);
                out += "</tr>\n";
            }
            out += "</tbody>\n</table>\n";
        }
        endPage(out, kTableSortScript);
        return out;
    }

    std::string classContent(size_t p, size_t c) const {
        const CoveragePackage& package = model_.packages[p];
        const CoverageClass& cls = package.classes[c];
        const PackageFigures& fig = figures_[p];
        std::string out;
        std::string label = classLabel(package, cls);
        begin(out, "Class " + cls.name);
        crumbs(out, p, &label);
        endHeader(out);
        appendSummary(out, fig.classes[c]);
        const CoverageSourceFile* file =
            cls.sourceFile >= 0 ? &package.sourceFiles[static_cast<size_t>(cls.sourceFile)] : nullptr;
        // Stays empty when there is no source page to link to. The code below uses that as its
        // test for plain method names and for listing the lines on this page.
        std::string sourceHref =
            file != nullptr && file->found ? sourcePage(p, static_cast<size_t>(cls.sourceFile)) : "";
        if (file == nullptr) {
            out +=
                "<p class=\"zv-note\" id=\"zv-source-note\">The class names no source file; its line counts "
                "are shown "
                "without source text.</p>\n";
        } else if (!file->found) {
            // Builds the path for the note: package java.lang and file String.java give
            // java/lang/String.java, and the default package gives just the file name.
            std::string path = package.name;
            std::replace(path.begin(), path.end(), '.', '/');
            if (!path.empty()) path += '/';
            path += file->name;
            out += "<p class=\"zv-note\" id=\"zv-source-note\">Source file ";
            appendHtmlText(out, path);
            out += " was not found under ";
            appendHtmlText(out,
                           model_.sourceRoot.empty() ? std::string("the source folder") : model_.sourceRoot);
            out += "; its line counts are shown without source text.</p>\n";
        } else {
            out += "<p class=\"zv-summary\">Source: ";
            appendLink(out, sourceHref, file->name);
            out += "</p>\n";
        }
        out +=
            "<h2>Methods</h2>\n<table class=\"zv-table zv-sortable\" id=\"zv-methods\">\n<thead><tr>"
            "<th data-sort=\"text\">Method</th><th data-sort=\"num\" class=\"zv-num\" "
            "aria-sort=\"ascending\">First "
            "line</th><th data-sort=\"num\">Line coverage</th><th data-sort=\"num\" class=\"zv-num\">Missed "
            "lines</th>"
            "<th data-sort=\"num\" class=\"zv-num\">Lines</th><th data-sort=\"num\" "
            "class=\"zv-num\">Calls</th>"
            "</tr></thead>\n<tbody>\n";
        // Methods are listed by first line, so those with an unknown line, 0, come first; methods
        // on the same line keep their model order.
        std::vector<size_t> order(cls.methods.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return cls.methods[a].firstLine < cls.methods[b].firstLine;
        });
        for (size_t m : order) {
            const CoverageMethod& method = cls.methods[m];
            // Counted afresh from this method alone, since the stored figures are per class. Lines
            // shared between methods count in each row, so the rows can add up to more than the
            // class has.
            LineHits lines;
            addLines(lines, method);
            Counter counter = lineCounter(lines);
            out += methodCovered(method) ? "<tr class=\"zv-covered\">" : "<tr class=\"zv-missed\">";
            out += "<td class=\"zv-name\">";
            if (!sourceHref.empty() && method.firstLine > 0) {
                appendLink(out, sourceHref + "#L" + std::to_string(method.firstLine), method.name);
            } else {
                appendHtmlText(out, method.name);
            }
            // The sort value keeps the 0 of an unknown line while the visible cell stays blank.
            out += "</td><td class=\"zv-num\" data-value=\"" + std::to_string(method.firstLine) + "\">";
            if (method.firstLine > 0) out += std::to_string(method.firstLine);
            out += "</td>";
            appendPercentCell(out, counter);
            appendNumberCell(out, counter.total - counter.covered);
            appendNumberCell(out, counter.total);
            appendNumberCell(out, method.calls);
            out += "</tr>\n";
        }
        out += "</tbody>\n</table>\n";
        // Without a source page this table is where the class's hit counts can be seen line by
        // line. It uses the merged class map, so lines appear once and in ascending order.
        if (sourceHref.empty()) {
            out +=
                "<h2>Lines</h2>\n<table class=\"zv-source\" "
                "id=\"zv-lines\">\n<thead><tr><th>Line</th><th>Hits</th>"
                "</tr></thead>\n<tbody>\n";
            for (const auto& line : fig.classLines[c]) {
                out += line.second > 0 ? "<tr class=\"zv-covered\">" : "<tr class=\"zv-missed\">";
                out += "<td class=\"zv-line\">" + std::to_string(line.first) + "</td><td class=\"zv-hits\">";
                appendNumber(out, line.second);
                out += "</td></tr>\n";
            }
            out += "</tbody>\n</table>\n";
        }
        endPage(out, kTableSortScript);
        return out;
    }

    // Shows the hits of the package's classes that name this file, merged, next to its text.
    // render calls it for files that were found.
    std::string sourceContent(size_t p, size_t f) const {
        const CoveragePackage& package = model_.packages[p];
        const CoverageSourceFile& file = package.sourceFiles[f];
        const LineHits& lines = figures_[p].fileLines[f];
        std::string out;
        begin(out, "Source " + file.name);
        crumbs(out, p, &file.name);
        endHeader(out);
        appendSummary(out, figures_[p].files[f]);
        out +=
            "<p class=\"zv-legend\"><span class=\"zv-covered\">covered</span><span class=\"zv-missed\">not "
            "covered</span><span>no code</span></p>\n";
        size_t outside = 0;
        for (const auto& line : lines) {
            if (line.first < 1 || static_cast<uint64_t>(line.first) > file.text.size()) ++outside;
        }
        if (outside > 0) {
            out += "<p class=\"zv-note\" id=\"zv-outside-note\">";
            appendNumber(out, outside);
            out += outside == 1 ? " line with code lies" : " lines with code lie";
            out += " outside this file's ";
            appendNumber(out, file.text.size());
            out += " lines (the source may have changed since the run); they are listed at the end.</p>\n";
        }
        out += "<table class=\"zv-source\" id=\"zv-source\">\n<tbody>\n";
        // Writes one row for either loop below. The id is the target of the method links, and text
        // is null for a line the file does not have.
        auto row = [&](int32_t number, const std::string* text) {
            out += "<tr class=\"";
            out += lineState(lines, number);
            out += "\" id=\"L" + std::to_string(number) + "\"><td class=\"zv-line\">" +
                   std::to_string(number) + "</td><td class=\"zv-hits\">";
            // A line without code gets a blank hits cell, while a missed line shows its 0.
            auto found = lines.find(number);
            if (found != lines.end()) appendNumber(out, found->second);
            out += "</td><td class=\"zv-code\">";
            if (text != nullptr) appendHtmlText(out, *text);
            out += "</td></tr>\n";
        };
        for (size_t i = 0; i < file.text.size(); ++i) row(static_cast<int32_t>(i + 1), &file.text[i]);
        // Uses the same condition as the count above, so the note and the added rows agree. Each
        // line number gets one row, and so each id is unique.
        for (const auto& line : lines) {
            if (line.first < 1 || static_cast<uint64_t>(line.first) > file.text.size())
                row(line.first, nullptr);
        }
        out += "</tbody>\n</table>\n";
        // No script is passed, as this page has no sortable table.
        endPage(out, nullptr);
        return out;
    }

    const CoverageModel& model_;
    // One entry per package of the model, at the same index; filled by summarise and read by the
    // const page builders.
    std::vector<PackageFigures> figures_;
    Coverage total_;
};

}  // namespace

// Uses a new CoveragePages for each call, so no figures carry over from an earlier model.
bool renderCoveragePages(const CoverageModel& model, std::vector<ReportPage>* pages, std::string* error) {
    return CoveragePages(model).render(pages, error);
}

// The && keeps publishFolder from being called when rendering fails, and error then holds the
// reason from the step that failed.
bool writeCoverageReport(const CoverageModel& model, const std::string& dir, std::string* error) {
    std::vector<ReportPage> pages;
    return renderCoveragePages(model, &pages, error) && publishFolder(dir, pages, error);
}

}  // namespace zvreport
