#include "gc_event_relay.h"

#include "jvmpi.h"

void GcEventRelay::start(Deliver deliver) {
    std::lock_guard<std::mutex> hold(lock_);
    if (thread_.joinable() || stopping_) return;
    deliver_ = deliver;
    thread_ = std::thread(&GcEventRelay::run, this);
}

void GcEventRelay::started() {
    std::lock_guard<std::mutex> hold(lock_);
    ++starts_;
    wake_.notify_one();
}

void GcEventRelay::finished() {
    std::lock_guard<std::mutex> hold(lock_);
    ++finishes_;
    wake_.notify_one();
}

void GcEventRelay::drainAndStop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
}

// Starts always precede their finish, so alternating keeps every pair in order even when several
// collections happened before this thread woke.
void GcEventRelay::run() {
    uint64_t starts_done = 0;
    uint64_t finishes_done = 0;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stopping_ || starts_ > starts_done || finishes_ > finishes_done; });
        if (starts_ == starts_done && finishes_ == finishes_done) return;  // stopping, nothing pending
        jint next;
        if (starts_done == finishes_done) {
            if (starts_ == starts_done) continue;  // a finish without its start cannot happen
            // A start whose finish never came is not delivered: its receiver would hold its locks forever.
            if (stopping_ && finishes_ == finishes_done) return;
            next = JVMPI_EVENT_GC_START;
            ++starts_done;
        } else {
            if (finishes_ == finishes_done) {
                if (stopping_) return;  // the VM died inside a collection: no finish will come
                continue;
            }
            next = JVMPI_EVENT_GC_FINISH;
            ++finishes_done;
        }
        hold.unlock();
        deliver_(next);
        hold.lock();
    }
}
