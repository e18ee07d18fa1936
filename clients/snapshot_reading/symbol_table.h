// The classes and methods of a snapshot's "SymbolTable" section, and the processor speed its run
// information gives, read record by record through the bounded walk. A record that runs past the
// section, carries an unknown or misplaced tag, repeats an id, names a method or class that is not
// there before it, or gives negative lines, and a table without its end record, fail the
// whole table with one line saying which. The one reader of the section for every snapshot kind; plain data
// once read, built on one thread.
#ifndef ZVSNAPSHOT_SYMBOL_TABLE_H
#define ZVSNAPSHOT_SYMBOL_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace zvsnapshot {

struct SymbolClass {
    uint32_t id = 0;
    std::string name;        // as written, e.g. java/lang/String
    std::string secondText;  // the class's "second class text": its source file's name, when known
};

struct SymbolMethod {
    int32_t id = 0;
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
    // In the order of the file.
    const std::vector<SymbolClass>& classes() const { return classes_; }
    const std::vector<SymbolMethod>& methods() const { return methods_; }
    // The last run information's processor speed; 0 when the table has none.
    uint32_t clockMhz() const { return clockMhz_; }

  private:
    std::vector<SymbolClass> classes_;
    std::vector<SymbolMethod> methods_;
    std::map<uint32_t, size_t> classIndex_;
    std::map<int32_t, size_t> methodIndex_;
    uint32_t clockMhz_ = 0;
};

}  // namespace zvsnapshot

#endif
