#include "coverage_snapshot.h"

#include <map>
#include <utility>
#include <vector>

#include "java_display_name.h"
#include "snapshot_file.h"
#include "symbol_table.h"
#include "ut_error.h"
#include "ut_records.h"

namespace zvreport {

namespace {

// What the two count sections say about one method.
struct MethodCounts {
    uint64_t calls = 0;
    std::vector<CoverageLine> lines;
};

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Walks a count section: each record of countTag goes to onRecord, endTag (or the stream end) stops.
template <typename OnRecord>
bool walkCounts(const unsigned char* data, size_t size, const char* section, int countTag, int endTag,
                OnRecord onRecord, std::string* error) {
    UT_RecordWalk walk;
    UT_RecordWalkStart(&walk, data, size);
    for (;;) {
        const unsigned char* body = nullptr;
        size_t bodySize = 0;
        int tag = UT_RecordWalkNext(&walk, &body, &bodySize);
        if (tag == UT_RECORD_NONE_LEFT || tag == endTag || tag == UT_TAG_STREAM_END) return true;
        if (tag == UT_RECORD_BROKEN) {
            *error = std::string(section) + ": " + UT_ErrorMessage();
            return false;
        }
        if (tag != countTag) {
            *error =
                std::string(section) + ": a record with tag " + std::to_string(tag) + " does not belong here";
            return false;
        }
        if (!onRecord(body, error)) {
            *error = std::string(section) + ": " + *error;
            return false;
        }
    }
}

class CoverageReader {
  public:
    CoverageReader(const SourceFolder& sources, CoverageModel* model) : sources_(sources), model_(model) {}

    bool read(const std::string& path, std::string* error) {
        SnapshotFile file;
        if (!file.open(path, error)) return false;
        unsigned char *symbols, *methodData, *lineInfo;
        size_t symbolsSize, methodDataSize, lineInfoSize;
        if (!file.section(UT_SECTION_SYMBOL_TABLE, UT_SECTION_NAME_SYMBOL_TABLE, &symbols, &symbolsSize,
                          error) ||
            !file.section(UT_SECTION_METHOD_DATA, UT_SECTION_NAME_METHOD_DATA, &methodData, &methodDataSize,
                          error) ||
            !file.section(UT_SECTION_LINE_INFO, UT_SECTION_NAME_LINE_INFO, &lineInfo, &lineInfoSize, error)) {
            return false;
        }
        if (!symbols_.read(symbols, symbolsSize, error)) return false;
        const int swap = UT_RECORD_SWAP;
        auto methodCount = [&](const unsigned char* body, std::string* why) {
            int n = 0;
            int32_t id = UT_ConvertJInt(body, swap, &n);
            int32_t count = UT_ConvertJInt(body + n, swap, &n);
            if (!knownMethod(id, why)) return false;
            if (count < 0) {
                *why = "method " + std::to_string(id) + " has a count of " + std::to_string(count);
                return false;
            }
            counts_[id].calls += static_cast<uint64_t>(count);
            return true;
        };
        auto lineCount = [&](const unsigned char* body, std::string* why) {
            int n = 0;
            int32_t id = UT_ConvertJInt(body, swap, &n);
            body += n;
            int32_t index = UT_ConvertJShort(body, &n);
            int32_t count = UT_ConvertJInt(body + n, swap, &n);
            if (!knownMethod(id, why)) return false;
            const SymbolMethod& method = *symbols_.findMethod(id);
            if (!method.hasLines || index < 0 || index >= method.numberOfLines) {
                *why = "method " + std::to_string(id) + " has a count for line index " +
                       std::to_string(index) +
                       (method.hasLines ? ", outside its " + std::to_string(method.numberOfLines) + " lines"
                                        : " but no line range");
                return false;
            }
            if (count < 0) {
                *why = "line " + std::to_string(method.firstLine + index) + " of method " +
                       std::to_string(id) + " has a count of " + std::to_string(count);
                return false;
            }
            counts_[id].lines.push_back({method.firstLine + index, static_cast<uint64_t>(count)});
            return true;
        };
        if (!walkCounts(methodData, methodDataSize, UT_SECTION_NAME_METHOD_DATA, UT_TAG_METHOD_COUNT,
                        UT_TAG_METHOD_DATA_END, methodCount, error) ||
            !walkCounts(lineInfo, lineInfoSize, UT_SECTION_NAME_LINE_INFO, UT_TAG_LINE_COUNT,
                        UT_TAG_LINE_INFO_END, lineCount, error)) {
            return false;
        }
        build(baseName(path));
        return true;
    }

  private:
    bool knownMethod(int32_t id, std::string* why) const {
        if (symbols_.findMethod(id) != nullptr) return true;
        *why = "counts for method " + std::to_string(id) + ", which the symbol table does not name";
        return false;
    }

    void build(const std::string& title) {
        model_->title = title;
        model_->sourceRoot = sources_.root();
        model_->packages.clear();
        std::map<std::string, size_t> packageIndex;
        std::map<std::pair<size_t, std::string>, int32_t> fileIndex;
        std::map<uint32_t, std::pair<size_t, size_t>> classIndex;  // class id -> package, class
        for (const auto& entry : symbols_.classes()) {
            const SymbolClass& symbol = entry.second;
            std::string packageName = zvjava::javaPackageName(symbol.name);
            auto found = packageIndex.find(packageName);
            if (found == packageIndex.end()) {
                found = packageIndex.emplace(packageName, model_->packages.size()).first;
                model_->packages.emplace_back();
                model_->packages.back().name = packageName;
            }
            CoveragePackage& package = model_->packages[found->second];
            CoverageClass cls;
            cls.name = zvjava::javaClassName(symbol.name);
            if (!symbol.secondText.empty()) {
                auto key = std::make_pair(found->second, symbol.secondText);
                auto file = fileIndex.find(key);
                if (file == fileIndex.end()) {
                    file = fileIndex.emplace(key, static_cast<int32_t>(package.sourceFiles.size())).first;
                    CoverageSourceFile source;
                    source.name = symbol.secondText;
                    source.found = sources_.read(packageName, symbol.secondText, &source.text);
                    package.sourceFiles.push_back(std::move(source));
                }
                cls.sourceFile = file->second;
            }
            classIndex[entry.first] = {found->second, package.classes.size()};
            package.classes.push_back(std::move(cls));
        }
        for (const auto& entry : symbols_.methods()) {
            const SymbolMethod& symbol = entry.second;
            auto at = classIndex.at(symbol.classId);
            CoverageMethod method;
            method.name = zvjava::javaMethodInClass(symbol.name, symbol.signature);
            method.firstLine = symbol.hasLines ? symbol.firstLine : 0;
            auto counts = counts_.find(entry.first);
            if (counts != counts_.end()) {
                method.calls = counts->second.calls;
                method.lines = std::move(counts->second.lines);
            }
            model_->packages[at.first].classes[at.second].methods.push_back(std::move(method));
        }
    }

    const SourceFolder& sources_;
    CoverageModel* model_;
    SymbolTable symbols_;
    std::map<int32_t, MethodCounts> counts_;
};

}  // namespace

bool loadCoverageSnapshot(const std::string& path, const SourceFolder& sources, CoverageModel* model,
                          std::string* error) {
    return CoverageReader(sources, model).read(path, error);
}

}  // namespace zvreport
