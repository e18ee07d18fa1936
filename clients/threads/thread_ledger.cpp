/*
 * Pairs the opening and closing events of blocks and waits, and books the time between them on
 * both the thread and the monitor. A thread is known by its index in threads_, which indexOf_
 * finds from the caller's key until the thread ends; the monitors' tables use the same index.
 * Counts go up when a block or wait opens, time is added when close() ends it, and report() adds
 * the time of those still open to a copy. The public methods take lock_; the private helpers
 * expect it to be held.
 */
#include "thread_ledger.h"

#include <algorithm>

namespace zvthreads {

namespace {

double millis(uint64_t nanos) {
    return static_cast<double>(nanos) / 1e6;
}

// Callers read the clock before they get the lock, so an event can be handled after one with a
// later time, such as a clear. From 500 to 400 gives 0 here, where the plain unsigned subtraction
// would wrap to a huge number.
uint64_t since(uint64_t from, uint64_t now) {
    return now > from ? now - from : 0;
}

}  // namespace

// Entries are not removed from threads_, so an index stays valid after its thread has ended. A new
// entry can move the vector's storage: take the index first and a reference to the Thread after
// it.
size_t ThreadLedger::threadIndex(ThreadKey thread, uint64_t now) {
    auto found = indexOf_.find(thread);
    if (found != indexOf_.end()) return found->second;
    Thread t;
    t.started = now;
    threads_.push_back(t);
    indexOf_[thread] = threads_.size() - 1;
    return threads_.size() - 1;
}

ThreadLedger::Monitor& ThreadLedger::monitorAt(uint64_t monitor, const Site& site, bool isWait) {
    Monitor& m = monitors_[monitor];
    bool& placed = isWait ? m.waitPlaced : m.placed;
    // The first site with frames stays. An empty one leaves the monitor unplaced, so a later event
    // can still supply its site.
    if (!placed && site.frames > 0) {
        (isWait ? m.waitWhere : m.where) = site;
        placed = true;
    }
    return m;
}

// Ends an open block or wait of a thread and books its time on the thread and the monitor.
void ThreadLedger::close(size_t index, Open& open, bool isWait, uint64_t now) {
    // Nothing open means nothing to book, so callers need not check first and a second close adds
    // no time.
    if (!open.open) return;
    open.open = false;
    uint64_t spent = since(open.since, now);
    Thread& t = threads_[index];
    Monitor& m = monitors_[open.monitor];
    PerThread& mine = (isWait ? m.waitedBy : m.blockedBy)[index];
    mine.nanos += spent;
    (isWait ? t.waited : t.blocked) += spent;
    (isWait ? m.waited : m.blocked) += spent;
}

// The answer can be out of date once the lock is released. Two threads may then both collect a
// site, and monitorAt() keeps the first to arrive.
bool ThreadLedger::placed(uint64_t monitor, bool isWait) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = monitors_.find(monitor);
    return found != monitors_.end() && (isWait ? found->second.waitPlaced : found->second.placed);
}

void ThreadLedger::threadStarted(ThreadKey thread, const std::string& name, const std::string& group,
                                 uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    Thread& t = threads_[threadIndex(thread, now)];
    if (t.name.empty()) t.name = name;
    if (t.group.empty()) t.group = group;
}

void ThreadLedger::threadEnded(ThreadKey thread, uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t index = threadIndex(thread, now);
    // Both are closed before the thread is marked ended; one left open would keep growing in each
    // later report.
    close(index, threads_[index].block, false, now);
    close(index, threads_[index].wait, true, now);
    threads_[index].ended = true;
    threads_[index].endedAt = now;
    // The agent may hand the same record to a later thread; that one starts afresh.
    indexOf_.erase(thread);
}

void ThreadLedger::contendedEnter(ThreadKey thread, uint64_t monitor, const Site& site, uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t index = threadIndex(thread, now);
    Thread& t = threads_[index];
    close(index, t.block, false, now);  // an enter without its entered: what passed is booked
    Monitor& m = monitorAt(monitor, site, false);
    ++m.contentions;
    ++m.blockedBy[index].count;
    ++t.contentions;
    t.block = Open{true, monitor, now};
}

void ThreadLedger::contendedEntered(ThreadKey thread, uint64_t monitor, uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t index = threadIndex(thread, now);
    Open& open = threads_[index].block;
    // An entered event for another monitor, or with no block open, is ignored: with a block open
    // on A, an entered for B leaves A running.
    if (open.open && open.monitor == monitor) close(index, open, false, now);
}

void ThreadLedger::waitStarted(ThreadKey thread, uint64_t monitor, const Site& site, uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t index = threadIndex(thread, now);
    Thread& t = threads_[index];
    close(index, t.wait, true, now);
    Monitor& m = monitorAt(monitor, site, true);
    ++m.waits;
    ++m.waitedBy[index].count;
    ++t.waits;
    // Waits have a slot apart from blocks, so starting one does not end or overwrite the other.
    t.wait = Open{true, monitor, now};
}

void ThreadLedger::waitEnded(ThreadKey thread, uint64_t monitor, uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t index = threadIndex(thread, now);
    Open& open = threads_[index].wait;
    if (open.open && open.monitor == monitor) close(index, open, true, now);
}

void ThreadLedger::clear(uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    // This drops the sites too, so placed() is false again and the next contention or wait
    // supplies a new one.
    monitors_.clear();
    for (Thread& t : threads_) {
        t.blocked = t.waited = 0;
        t.contentions = t.waits = 0;
        // An open block or wait goes on, counted from the clear.
        if (t.block.open) t.block.since = now;
        if (t.wait.open) t.wait.since = now;
    }
    // Blocks and waits still open are counted once more, so their coming time has a count beside
    // it. A block begun at 100, cleared at 400 and entered at 600 shows one contention of 200 ns.
    // Walking indexOf_ is enough, as an ended thread has nothing open.
    for (auto& [key, index] : indexOf_) {
        Thread& t = threads_[index];
        if (t.block.open) {
            Monitor& m = monitors_[t.block.monitor];
            ++m.contentions;
            ++m.blockedBy[index].count;
            ++t.contentions;
        }
        if (t.wait.open) {
            Monitor& m = monitors_[t.wait.monitor];
            ++m.waits;
            ++m.waitedBy[index].count;
            ++t.waits;
        }
    }
}

ThreadReport ThreadLedger::report(const std::string& reason, uint64_t now,
                                  const std::function<std::string(const Site&)>& describe) const {
    // The lock is held while describe runs, so describe must not call back into the ledger: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> hold(lock_);
    ThreadReport out;
    out.reason = reason;
    out.elapsedMs = millis(since(startNanos_, now));
    // Open blocks and waits count up to now in a copy; the ledger itself is not changed.
    std::vector<Thread> threads = threads_;
    std::map<uint64_t, Monitor> monitors = monitors_;
    for (size_t i = 0; i < threads.size(); ++i) {
        for (bool isWait : {false, true}) {
            Open& open = isWait ? threads[i].wait : threads[i].block;
            if (!open.open) continue;
            uint64_t spent = since(open.since, now);
            Monitor& m = monitors[open.monitor];
            (isWait ? m.waitedBy : m.blockedBy)[i].nanos += spent;
            (isWait ? threads[i].waited : threads[i].blocked) += spent;
            (isWait ? m.waited : m.blocked) += spent;
        }
    }
    for (const Thread& t : threads) {
        ThreadLine line;
        line.name = t.name;
        line.group = t.group;
        line.startedMs = millis(since(startNanos_, t.started));
        // -1 marks a thread that had not ended, as 0 could be a real time.
        line.endedMs = t.ended ? millis(since(startNanos_, t.endedAt)) : -1;
        line.blockedMs = millis(t.blocked);
        line.contentions = t.contentions;
        line.waitedMs = millis(t.waited);
        line.waits = t.waits;
        out.threads.push_back(line);
    }
    for (const auto& [object, m] : monitors) {
        MonitorLine line;
        line.object = object;
        // Where it was contended, when it was; else where it was waited on.
        line.where = m.placed ? describe(m.where) : m.waitPlaced ? describe(m.waitWhere) : std::string();
        line.contentions = m.contentions;
        line.blockedMs = millis(m.blocked);
        line.waits = m.waits;
        line.waitedMs = millis(m.waited);
        // The map's key is the thread's index, which is also its position in out.threads, because
        // the loop above adds the lines in the same order.
        for (const auto& [thread, figures] : m.blockedBy)
            line.blocked.push_back({thread, figures.count, millis(figures.nanos)});
        for (const auto& [thread, figures] : m.waitedBy)
            line.waited.push_back({thread, figures.count, millis(figures.nanos)});
        out.monitors.push_back(line);
    }
    // The sort is stable, so monitors with equal blocked time, such as those only waited on, stay
    // in the map's ascending order of monitor number.
    std::stable_sort(out.monitors.begin(), out.monitors.end(),
                     [](const MonitorLine& a, const MonitorLine& b) { return a.blockedMs > b.blockedMs; });
    return out;
}

}  // namespace zvthreads
