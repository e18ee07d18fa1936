#include "gc_event_relay.h"

#include "jvmpi.h"

void GcEventRelay::start(Deliver deliver) {
    std::lock_guard<std::mutex> hold(lock_);
    if (thread_.joinable() || stopping_) return;
    deliver_ = deliver;
    thread_ = std::thread(&GcEventRelay::run, this);
}

// A second start before a finish means the first one lost its finish: only the newer one is open.
void GcEventRelay::started() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
}

void GcEventRelay::finished() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!open_) return;  // its start came before the events were on
    open_ = false;
    ++pairs_;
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

void GcEventRelay::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stopping_ || pairs_ > delivered_; });
        if (pairs_ == delivered_) return;  // stopping, nothing complete is pending
        ++delivered_;
        hold.unlock();
        deliver_(JVMPI_EVENT_GC_START);
        deliver_(JVMPI_EVENT_GC_FINISH);
        hold.lock();
    }
}
