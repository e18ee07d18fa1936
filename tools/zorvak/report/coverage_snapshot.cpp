/*
 * Reads a coverage file and rebuilds its content as the model the report pages are made from.
 * Classes are taken in id order, and each is placed in its package, which is created when first
 * met. Source files are likewise recorded once per package, with their text where the source
 * folder has it, and classes refer to them by index.
 */
#include "coverage_snapshot.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "coverage_file.h"
#include "java_display_name.h"

namespace zvreport {

namespace {

// Splits at '/' alone: runs/a.snap gives a.snap, and a path without a slash is returned whole.
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns pointers into items, which must outlive the result and not be resized meanwhile. Items
// with equal ids keep their order.
template <typename T>
std::vector<const T*> byId(const std::vector<T>& items) {
    std::vector<const T*> out;
    for (const T& item : items) out.push_back(&item);
    std::stable_sort(out.begin(), out.end(), [](const T* a, const T* b) { return a->id < b->id; });
    return out;
}

CoverageMethod methodOf(const zvcoverage::CoverageMethod& read) {
    CoverageMethod method;
    method.name = zvjava::javaMethodInClass(read.name, read.descriptor);
    method.firstLine = read.firstLine;
    method.calls = static_cast<uint64_t>(read.invocations);
    for (const auto& [line, hits] : read.lineHits)
        method.lines.push_back({line, static_cast<uint64_t>(hits)});
    return method;
}

// The two index maps start empty and describe the model being built, so use one builder per model.
class ModelBuilder {
  public:
    ModelBuilder(const SourceFolder& sources, CoverageModel* model) : sources_(sources), model_(model) {}

    void build(const zvcoverage::CoverageFile& file, const std::string& title) {
        model_->title = title;
        model_->sourceRoot = sources_.root();
        model_->packages.clear();
        for (const zvcoverage::CoverageClass* read : byId(file.classes)) {
            std::string packageName = zvjava::javaPackageName(read->name);
            CoveragePackage& package = packageNamed(packageName);
            CoverageClass cls;
            cls.name = zvjava::javaClassName(read->name);
            // Without a name the index keeps its default of -1, meaning no source file.
            if (!read->sourceFile.empty()) cls.sourceFile = sourceFileOf(package, read->sourceFile);
            for (const zvcoverage::CoverageMethod* method : byId(read->methods))
                cls.methods.push_back(methodOf(*method));
            package.classes.push_back(std::move(cls));
        }
    }

  private:
    // The reference holds until the next package is added, as the vector may then move its
    // elements. That is why the map stores positions.
    CoveragePackage& packageNamed(const std::string& name) {
        auto found = packageIndex_.find(name);
        if (found == packageIndex_.end()) {
            found = packageIndex_.emplace(name, model_->packages.size()).first;
            model_->packages.emplace_back();
            model_->packages.back().name = name;
        }
        return model_->packages[found->second];
    }

    // The index of the package's source file of that name, read from the source folder the first time.
    int32_t sourceFileOf(CoveragePackage& package, const std::string& name) {
        // The package is part of the key, so files of the same name in two packages stay separate.
        auto key = std::make_pair(package.name, name);
        auto found = fileIndex_.find(key);
        if (found != fileIndex_.end()) return found->second;
        int32_t index = static_cast<int32_t>(package.sourceFiles.size());
        fileIndex_.emplace(key, index);
        CoverageSourceFile source;
        source.name = name;
        // A file that is not found is recorded too, so later classes naming it share the entry
        // without another lookup.
        source.found = sources_.read(package.name, name, &source.text);
        package.sourceFiles.push_back(std::move(source));
        return index;
    }

    const SourceFolder& sources_;
    CoverageModel* model_;
    std::map<std::string, size_t> packageIndex_;
    std::map<std::pair<std::string, std::string>, int32_t> fileIndex_;
};

}  // namespace

// The model is changed only after the file has been read successfully.
bool loadCoverageSnapshot(const std::string& path, const SourceFolder& sources, CoverageModel* model,
                          std::string* error) {
    zvcoverage::CoverageFile file;
    if (!zvcoverage::readCoverageFile(path, &file, error)) return false;
    ModelBuilder(sources, model).build(file, baseName(path));
    return true;
}

}  // namespace zvreport
