// Carries collector start and finish from the collector's callbacks to a thread of our own, which
// delivers them in order. JVMTI forbids JNI and most JVMTI calls inside those callbacks, and the adapter
// takes locks and the delivery bracket on them, which must never stall the VM thread at a safepoint.
// Thread-safety: started()/finished() from any thread; lock_ guards the counters and the stop flag.
#ifndef ZV_GC_EVENT_RELAY_H
#define ZV_GC_EVENT_RELAY_H

#include <jni.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class GcEventRelay {
  public:
    using Deliver = void (*)(jint event_type);

    // Starts the delivering thread once; later calls do nothing.
    void start(Deliver deliver);
    void started();
    void finished();
    // Delivers what is pending, then ends the thread. Safe to call when never started.
    void drainAndStop();

  private:
    void run();

    Deliver deliver_ = nullptr;
    std::thread thread_;
    std::mutex lock_;  // guards the fields below
    std::condition_variable wake_;
    uint64_t starts_ = 0;
    uint64_t finishes_ = 0;
    bool stopping_ = false;
};

#endif
