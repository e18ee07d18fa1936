// Carries collector start and finish from the collector's callbacks to a thread of our own, which
// delivers them in order. JVMTI forbids JNI and most JVMTI calls inside those callbacks, and the adapter
// takes locks and the delivery bracket on them, which must never stall the VM thread at a safepoint.
// Starts and finishes are paired as they arrive and only whole pairs are delivered, back to back: a
// receiver that holds its locks from start to finish can then never wait for a finish that does not
// come. A finish without its start (the events were switched on during a collection) is dropped, and
// so is a start whose finish never came.
// Thread-safety: started()/finished() from any thread; lock_ guards the fields below it.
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
    // Delivers the pairs that are complete, then ends the thread. Safe to call when never started.
    void drainAndStop();

  private:
    void run();

    Deliver deliver_ = nullptr;
    std::thread thread_;
    std::mutex lock_;  // guards the fields below
    std::condition_variable wake_;
    bool open_ = false;       // a start has come whose finish has not
    uint64_t pairs_ = 0;      // complete pairs seen
    uint64_t delivered_ = 0;  // complete pairs handed on
    bool stopping_ = false;
};

#endif
