// The data that report pages carry for their scripts, as JSON: a table that holds each text once (the
// page refers to texts by index, since names repeat: every String is "java.lang.String"), and named
// columns of numbers. Plain objects; one thread each.
#ifndef ZORVAK_REPORT_PAGE_DATA_H
#define ZORVAK_REPORT_PAGE_DATA_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zvreport {

class TextTable {
  public:
    // The text's index, the next one when it is new.
    uint64_t index(const std::string& text);
    // The texts as a JSON array, in the order of their indexes.
    void write(std::string& out) const;

  private:
    std::unordered_map<std::string, uint64_t> index_;
    std::vector<const std::string*> texts_;  // point into index_, whose keys never move
};

// ,"key":[values...] for the members of an object after its first.
void appendNumberColumn(std::string& out, const char* key, const std::vector<uint64_t>& values);

}  // namespace zvreport

#endif
