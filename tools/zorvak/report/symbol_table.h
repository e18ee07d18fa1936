// The classes and methods of a snapshot's "SymbolTable" section, read record by record through
// libzvutil's bounded walk and record classes. A record that runs past the section, carries an
// unknown or misplaced tag, repeats an id or names a method or class that is not there makes the
// whole table fail with one line saying which. Plain data once read; one thread builds it.
#ifndef ZORVAK_REPORT_SYMBOL_TABLE_H
#define ZORVAK_REPORT_SYMBOL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace zvreport {

struct SymbolClass {
    std::string name;        // as written, e.g. java/lang/String
    std::string secondText;  // the class's "second class text": its source file name in coverage snapshots
};

struct SymbolMethod {
    uint32_t classId = 0;
    std::string name;
    std::string signature;  // the method descriptor, e.g. (I)C
    bool hasLines = false;  // a method-lines record followed it
    int32_t firstLine = 0;
    int32_t numberOfLines = 0;
};

class SymbolTable {
  public:
    // Reads the section; false with the first fault in error.
    bool read(const unsigned char* data, size_t size, std::string* error);

    const SymbolClass* findClass(uint32_t id) const;
    const SymbolMethod* findMethod(int32_t id) const;
    const std::map<uint32_t, SymbolClass>& classes() const { return classes_; }
    const std::map<int32_t, SymbolMethod>& methods() const { return methods_; }

    // java.lang.String.charAt(int)
    std::string displayName(const SymbolMethod& method) const;

  private:
    std::map<uint32_t, SymbolClass> classes_;
    std::map<int32_t, SymbolMethod> methods_;
};

}  // namespace zvreport

#endif
