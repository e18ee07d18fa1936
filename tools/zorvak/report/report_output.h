// Putting a finished report on disk so that nobody ever sees half of one: a page is written to a
// temporary file beside its target and renamed over it; a folder of pages is written into a fresh
// temporary folder beside the target and moved in only when every page is complete. Failures leave
// the target as it was and say why in one line. No shared state.
#ifndef ZORVAK_REPORT_REPORT_OUTPUT_H
#define ZORVAK_REPORT_REPORT_OUTPUT_H

#include <string>
#include <utility>
#include <vector>

namespace zvreport {

// Writes content to path through a temporary file and a rename.
bool publishFile(const std::string& path, const std::string& content, std::string* error);

// Renders the model's page with render and publishes it at path.
template <typename Model>
bool publishPage(bool (*render)(const Model&, std::string*, std::string*), const Model& model,
                 const std::string& path, std::string* error) {
    std::string page;
    return render(model, &page, error) && publishFile(path, page, error);
}

// One page of a folder report: a plain file name (no '/') and its content.
using ReportPage = std::pair<std::string, std::string>;

// Creates the folder dir holding the pages. When dir already exists, pages of the same name are
// replaced and other files in it are left alone.
bool publishFolder(const std::string& dir, const std::vector<ReportPage>& pages, std::string* error);

}  // namespace zvreport

#endif
