// Scoped hold of named lock 0 ("Zorvak Lock", recursive), which guards the identity tables, class
// loading and the cached class list. Never held across a delivery to the clients.
#ifndef ZV_ZORVAK_LOCK_H
#define ZV_ZORVAK_LOCK_H

#include "ut_thread.h"

class ZorvakLock {
  public:
    ZorvakLock() { UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK); }
    ~ZorvakLock() { UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK); }
    ZorvakLock(const ZorvakLock&) = delete;
    ZorvakLock& operator=(const ZorvakLock&) = delete;
};

#endif
