// Int_List: a growable stack of ints, the working list of the heap searches. It owns its array.
// It starts with room for 1024 and grows by half its size (at least 1024) when full, so a stack as deep
// as the heap costs a few reallocations, not one per 1024 entries. Single-threaded.
#ifndef ZVNATIVE_INT_LIST_H
#define ZVNATIVE_INT_LIST_H

#include <stddef.h>
#include <stdint.h>

class Int_List {
  public:
    Int_List();
    ~Int_List();
    Int_List(const Int_List&) = delete;
    Int_List& operator=(const Int_List&) = delete;

    // False when memory ran out (the list is unchanged).
    bool addElement(int32_t value);
    bool addElements(const int32_t* values, size_t count);
    // Both -1 when the list is empty.
    int32_t removeLastElement();
    int32_t peekLastElement() const;
    void removeAllElements() { count_ = 0; }
    bool isEmpty() const { return count_ == 0; }
    // The list's own array and its count, not copied.
    const int32_t* getList(size_t* count) const;
    // A new array (release with free) holding the elements; null when the list is empty.
    int32_t* copyList(size_t* count) const;
    // The elements to standard output.
    void display() const;

    int32_t& operator[](size_t i) { return values_[i]; }
    size_t size() const { return count_; }

  private:
    bool reserve(size_t needed);

    int32_t* values_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

#endif
