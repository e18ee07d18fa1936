// CurrentSymbolTable: the classes and methods of one merge input, by their ids in that input. It owns
// them all, also a method whose class the input never named and a record that a later one of the same
// id replaced. Classes are kept in id order for the merge to walk; both tables hold only the ids the
// input used, so an id near 2^31 costs no more than a small one. Single-threaded.
#ifndef ZVNATIVE_CURRENT_SYMBOL_TABLE_H
#define ZVNATIVE_CURRENT_SYMBOL_TABLE_H

#include <stdint.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "merge_method.h"

class CurrentSymbolTable {
  public:
    CurrentSymbolTable() = default;
    ~CurrentSymbolTable();
    CurrentSymbolTable(const CurrentSymbolTable&) = delete;
    CurrentSymbolTable& operator=(const CurrentSymbolTable&) = delete;

    void storeClass(Snap_Class* c);
    // Stores the method by its id and attaches it to its class; false when the class is unknown (the
    // method is kept, attached to nothing).
    bool storeMethod(Merge_Method* m);
    Snap_Class* findClass(int32_t id) const;
    // The method with that id, or null when the input named none.
    Merge_Method* findMethod(int32_t id) const;
    // In class-id order.
    const std::map<int32_t, Snap_Class*>& classes() const { return byId_; }

  private:
    std::map<int32_t, Snap_Class*> byId_;
    std::unordered_map<int32_t, Merge_Method*> methods_;
    std::vector<Snap_Class*> ownedClasses_;
    std::vector<Merge_Method*> ownedMethods_;
};

#endif
