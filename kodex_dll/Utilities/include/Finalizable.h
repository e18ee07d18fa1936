// Root of the library's life-cycle idiom. Each class has a non-virtual initialize0() (its own members to
// the empty state) and finalize0() (releases its own members); constructors run the initialize0() chain
// root first, destructors the finalize0() chain most-derived first. The virtual initialize()/finalize()
// re-run the whole chain on a live object, which is how pools recycle objects.
// Pooled classes derive from Finalizable through single inheritance so that an object's address is also
// its Finalizable's: pools and containers carry objects as void*.
#ifndef KODEX_FINALIZABLE_H
#define KODEX_FINALIZABLE_H

#include "kodex_export.h"

class KODEX_EXPORT Finalizable {
  public:
    virtual void initialize();
    virtual void finalize() = 0;

  protected:
    Finalizable() = default;
    ~Finalizable() = default;  // never deleted through this type
};

#endif
