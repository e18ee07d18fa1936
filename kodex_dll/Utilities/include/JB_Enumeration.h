// The walking interface of the library's collections. An enumeration belongs to the collection that
// handed it out and dies with it; callers never delete one. Behaviour while its collection changes under
// it is undefined (the library never does that). Unguarded (one thread).
#ifndef KODEX_JB_ENUMERATION_H
#define KODEX_JB_ENUMERATION_H

#include "kodex_export.h"

class JB_Collection;

class KODEX_EXPORT JB_Enumeration {
  public:
    explicit JB_Enumeration(const JB_Collection* collection) : collection(collection) {}
    virtual ~JB_Enumeration();
    virtual bool hasMoreElements() const = 0;
    virtual void* peekNextElement() const = 0;  // null at the end
    virtual void* nextElement() = 0;            // null at the end
    virtual void setToStart() = 0;

    const JB_Collection* getCollection() const { return collection; }

  protected:
    const JB_Collection* collection;
};

#endif
