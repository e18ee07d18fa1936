#include "merge_method.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

Merge_Method* Merge_Method::copy() const {
    Merge_Method* m = new Merge_Method();
    m->Snap_Method::copy(*this);
    m->snapClass = nullptr;
    m->count = count;
    m->lineCounts = lineCounts;
    m->hasLineCounts_ = hasLineCounts_;
    return m;
}

void Merge_Method::ensureLineCounts() {
    if (hasLineCounts_) return;
    lineCounts.assign(numberOfLines > 0 ? size_t(numberOfLines) : 0, kNoLineData);
    hasLineCounts_ = true;
}

Merge_Class::~Merge_Class() {
    for (int32_t i = 0; i < capacity; ++i) {
        delete static_cast<Merge_Method*>(methods[i]);
        methods[i] = nullptr;
    }
}

// Memory running out is a failed merge, not the end of the viewer: it leaves as std::bad_alloc, which
// the merge's boundary turns into its failure.
static char* copyText(const char* text) {
    if (text == nullptr) return nullptr;
    char* copy = strdup(text);
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}

Merge_Class* Merge_Class::copyOf(const Snap_Class& input) {
    std::unique_ptr<Merge_Class> c(new Merge_Class());
    c->name = copyText(input.name);
    c->secondText = copyText(input.secondText);
    c->capacity = input.capacity;
    c->count = input.count;
    c->class_key = input.class_key;
    c->class_extra = input.class_extra;
    c->methods = input.capacity > 0
                     ? static_cast<Snap_Method**>(calloc(size_t(input.capacity), sizeof(Snap_Method*)))
                     : nullptr;
    if (input.capacity > 0 && c->methods == nullptr) throw std::bad_alloc();
    for (int32_t i = 0; i < input.capacity; ++i) {
        if (input.methods[i] == nullptr) continue;
        Merge_Method* m = static_cast<const Merge_Method*>(input.methods[i])->copy();
        m->snapClass = c.get();
        c->methods[i] = m;
    }
    return c.release();
}

void Merge_Class::merge(const Merge_Method& method) {
    int32_t slot = find(&method);
    if (slot < 0) {
        add(method.copy());
        return;
    }
    Merge_Method& found = *static_cast<Merge_Method*>(methods[slot]);
    found.count += method.count;
    if (!method.hasLineCounts_) return;
    // The method as found takes the larger number of lines, so that lines only the incoming method has
    // counts for are written too; the lines it had keep their places (indexes count from its first line).
    found.ensureLineCounts();
    size_t incoming = method.lineCounts.size();
    if (found.lineCounts.size() < incoming) found.lineCounts.resize(incoming, kNoLineData);
    if (found.numberOfLines < method.numberOfLines) found.numberOfLines = method.numberOfLines;
    for (size_t i = 0; i < incoming; ++i) {
        int64_t& mine = found.lineCounts[i];
        int64_t theirs = method.lineCounts[i];
        if (mine == kNoLineData) {
            mine = theirs;
        } else if (theirs >= 0) {
            mine += theirs;
        }
    }
}
