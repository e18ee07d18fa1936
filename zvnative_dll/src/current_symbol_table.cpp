#include "current_symbol_table.h"

CurrentSymbolTable::~CurrentSymbolTable() {
    // The classes' slots hold methods this table owns: empty them before the classes go, so that the
    // methods are deleted once, as what they are.
    for (Snap_Class* c : ownedClasses_) {
        for (int32_t i = 0; i < c->capacity; ++i) c->methods[i] = nullptr;
        delete c;
    }
    for (Merge_Method* m : ownedMethods_) delete m;
}

void CurrentSymbolTable::storeClass(Snap_Class* c) {
    ownedClasses_.push_back(c);
    byId_[c->id] = c;
}

bool CurrentSymbolTable::storeMethod(Merge_Method* m) {
    ownedMethods_.push_back(m);
    methods_[m->id] = m;
    Snap_Class* owner = findClass(m->classId);
    if (owner == nullptr) return false;
    owner->add(m);
    return true;
}

Snap_Class* CurrentSymbolTable::findClass(int32_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

Merge_Method* CurrentSymbolTable::findMethod(int32_t id) const {
    auto it = methods_.find(id);
    return it == methods_.end() ? nullptr : it->second;
}
