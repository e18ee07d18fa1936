// Finds the source text of a class under the folder given with --src: the file named by the class
// (String.java) in its package's folder (java/lang). Both names come from the snapshot, so only
// plain names are looked up: a file name with a '/', or a package part that is empty, "." or "..",
// is never joined to the folder, and nothing outside the folder is read. Stateless; safe from any
// thread.
#ifndef ZORVAK_REPORT_SOURCE_FOLDER_H
#define ZORVAK_REPORT_SOURCE_FOLDER_H

#include <string>
#include <vector>

namespace zvreport {

class SourceFolder {
  public:
    // Larger files are not read; no Java source comes near this.
    static constexpr size_t kMaxFileSize = 64u << 20;

    explicit SourceFolder(std::string root) : root_(std::move(root)) {}

    const std::string& root() const { return root_; }

    // The lines of root/<package as folders>/<fileName> without their line ends; false when the
    // names are not plain, or the file is missing, not a regular file, unreadable or too large.
    bool read(const std::string& packageName, const std::string& fileName,
              std::vector<std::string>* lines) const;

    // The path read() would open, or empty when the names are not plain.
    std::string pathOf(const std::string& packageName, const std::string& fileName) const;

  private:
    std::string root_;
};

}  // namespace zvreport

#endif
