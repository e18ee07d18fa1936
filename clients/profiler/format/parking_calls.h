// The JDK calls in which a thread waits rather than runs (Object.wait, Thread.sleep and join, the park
// calls, latches, barriers, semaphores, blocking queues, futures, conditions). The profiler marks
// calls to them in rewritten code, so their time has nodes of its own, and the summaries show that time
// apart from running time. Matched by the class and method names a call site names, in internal form.
// Constant data; any thread.
#ifndef ZVPROFILE_PARKING_CALLS_H
#define ZVPROFILE_PARKING_CALLS_H

namespace zvprofile {

bool isParkingCall(const char* owner, const char* method);

}  // namespace zvprofile

#endif
