// Suspension of threads by a dedicated real-time signal: its handler parks the target on its
// registry record until it is resumed. UT_SuspendThread and UT_ResumeThread are serialised by one
// control mutex, so at most one suspender waits for a thread to park at a time.
#ifndef ZVUTIL_SUSPEND_SIGNAL_H
#define ZVUTIL_SUSPEND_SIGNAL_H

namespace zvutil {

int suspendSignal();
// Blocks the suspension signal in the calling thread (for good: used as a thread ends).
void blockSuspendSignal();

}  // namespace zvutil

#endif
