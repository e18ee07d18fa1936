/*
 * A malloc'd array serves as a stack: both add methods grow it through reserve, while removal only
 * lowers the count and keeps the capacity. Growth may move the array, so a pointer from getList
 * holds only until the next add.
 */
#include "int_list.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
constexpr size_t kFirstCapacity = 1024;
}

Int_List::Int_List() {
    values_ = static_cast<int32_t*>(malloc(kFirstCapacity * sizeof(int32_t)));
    // A failed first allocation leaves capacity 0, and the next add tries again, since realloc of
    // null allocates.
    capacity_ = values_ != nullptr ? kFirstCapacity : 0;
}

Int_List::~Int_List() {
    free(values_);
}

bool Int_List::reserve(size_t needed) {
    if (needed <= capacity_) return true;
    // From 1024 the capacity goes to 2048, 3072, then 4608: half of 3072 is the first half above
    // 1024.
    size_t growth = capacity_ / 2 > kFirstCapacity ? capacity_ / 2 : kFirstCapacity;
    size_t capacity = capacity_ + growth > needed ? capacity_ + growth : needed;
    if (capacity > SIZE_MAX / sizeof(int32_t)) return false;
    void* grown = realloc(values_, capacity * sizeof(int32_t));
    // A failed realloc leaves the old array valid, so values_ is replaced only after this check.
    if (grown == nullptr) return false;
    values_ = static_cast<int32_t*>(grown);
    capacity_ = capacity;
    return true;
}

bool Int_List::addElement(int32_t value) {
    if (count_ == capacity_ && !reserve(count_ + 1)) return false;
    values_[count_++] = value;
    return true;
}

bool Int_List::addElements(const int32_t* values, size_t count) {
    if (count == 0) return true;
    if (count > SIZE_MAX - count_ || !reserve(count_ + count)) return false;
    memcpy(values_ + count_, values, count * sizeof(int32_t));
    count_ += count;
    return true;
}

int32_t Int_List::removeLastElement() {
    return count_ == 0 ? -1 : values_[--count_];
}

int32_t Int_List::peekLastElement() const {
    return count_ == 0 ? -1 : values_[count_ - 1];
}

const int32_t* Int_List::getList(size_t* count) const {
    *count = count_;
    return values_;
}

int32_t* Int_List::copyList(size_t* count) const {
    *count = 0;
    if (count_ == 0) return nullptr;
    int32_t* copy = static_cast<int32_t*>(malloc(count_ * sizeof(int32_t)));
    if (copy == nullptr) return nullptr;
    memcpy(copy, values_, count_ * sizeof(int32_t));
    *count = count_;
    return copy;
}

void Int_List::display() const {
    for (size_t i = 0; i < count_; ++i) printf("%d ", values_[i]);
    printf("\n");
    fflush(stdout);
}
