// Scoped holds of libzvutil's named locks as the controller uses them: 0 around breakpoints, 2 around
// each outgoing message, 3 around each change of VMState. Lock order: 0 may be held when 2 or 3 is
// taken; nothing is taken while 2 or 3 is held.
#ifndef ZV_CONTROLLER_LOCKS_H
#define ZV_CONTROLLER_LOCKS_H

#include "ut_thread.h"

class NamedLockHold {
  public:
    explicit NamedLockHold(int index) : index_(index) { UT_Lock(__FILE__, __LINE__, index_); }
    ~NamedLockHold() { UT_UnLock(__FILE__, __LINE__, index_); }
    NamedLockHold(const NamedLockHold&) = delete;
    NamedLockHold& operator=(const NamedLockHold&) = delete;

  private:
    int index_;
};

// Gives up every hold the calling thread has on lock 0 for a scope and takes them all back at its end,
// so that no thread waits for the lock while this one waits for a suspension or sleeps. The caller must
// hold the lock (UT_Locked counts the holder's depth).
class GeneralLockReleased {
  public:
    GeneralLockReleased() : depth_(UT_Locked(UT_LOCK_ZORVAK)) {
        for (int i = 0; i < depth_; i++) UT_UnLock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    }
    ~GeneralLockReleased() {
        for (int i = 0; i < depth_; i++) UT_Lock(__FILE__, __LINE__, UT_LOCK_ZORVAK);
    }
    GeneralLockReleased(const GeneralLockReleased&) = delete;
    GeneralLockReleased& operator=(const GeneralLockReleased&) = delete;

  private:
    int depth_;
};

#endif
