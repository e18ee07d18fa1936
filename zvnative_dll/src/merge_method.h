// The merge's records: Merge_Method, a method with its run count and its per-line counts (-999: no data
// for the line), and Merge_Class, a class whose methods are merged methods and which folds further
// inputs' methods into them. A Merge_Class owns its methods and deletes them as Merge_Methods itself
// (the base class would delete them through the base type). Counts are kept in 64 bits while merging;
// whether they fit their 32-bit record fields is checked when they are written. Single-threaded.
#ifndef ZVNATIVE_MERGE_METHOD_H
#define ZVNATIVE_MERGE_METHOD_H

#include <stdint.h>

#include <vector>

#include "ut_snap_classes.h"

constexpr int64_t kNoLineData = -999;

class Merge_Method : public Snap_Method {
  public:
    Merge_Method() = default;
    Merge_Method(const unsigned char** cursor, int swap) : Snap_Method(cursor, swap) {}

    // Name, signature, lines, first line, count and line counts; id and class id 0.
    Merge_Method* copy() const;
    // A line-count array of the method's number of lines, all without data, when it has none.
    void ensureLineCounts();
    bool hasLineCounts() const { return hasLineCounts_; }

    int64_t count = 0;
    std::vector<int64_t> lineCounts;

  private:
    bool hasLineCounts_ = false;
    friend class Merge_Class;
};

class Merge_Class : public Snap_Class {
  public:
    Merge_Class() = default;
    ~Merge_Class();

    // A copy of an input class: texts, capacity, count, key and extra word, and a copy of every method
    // in its slot (every method of an input class is a Merge_Method).
    static Merge_Class* copyOf(const Snap_Class& input);
    // Folds one method of a later input in: added as a copy when no method has its name and signature,
    // otherwise its counts are added to that method's.
    void merge(const Merge_Method& method);
};

#endif
