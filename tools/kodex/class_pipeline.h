// Rewrites classes on several threads while one thread finds them: the finding thread hands each class in
// with add() (a class file still to be read, or a jar entry's bytes), worker threads run the work on it,
// and the finding thread gets every outcome back in the order the classes came in (report), so what a
// command prints and writes does not depend on the number of threads. With one job there are no
// workers: add() runs the work and the report itself.
// At most a window of classes is held at once (handed in but not yet reported), so memory stays bounded;
// a wide window lets the workers run ahead of a slow class at the front without the finding thread
// waking for every class.
// Thread-safety: add() and finish() belong to the thread that made the pipeline; work runs on the
// workers, one class per call, and must touch nothing shared without its own guard; report runs on the
// finding thread.
#ifndef KODEX_TOOL_CLASS_PIPELINE_H
#define KODEX_TOOL_CLASS_PIPELINE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "class_source.h"

template <class Outcome>
class ClassPipeline {
  public:
    using Work = std::function<Outcome(FoundClass& found)>;
    using Report = std::function<void(FoundClass& found, Outcome& outcome)>;

    ClassPipeline(unsigned jobs, Work work, Report report)
        : work_(std::move(work)), report_(std::move(report)), window_(jobs * kWindowPerJob) {
        if (jobs <= 1) return;
        for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { workerLoop(); });
    }
    ~ClassPipeline() { finish(); }

    void add(FoundClass& found) {
        if (workers_.empty()) {
            Outcome outcome = work_(found);
            report_(found, outcome);
            return;
        }
        std::unique_lock<std::mutex> lock(lock_);
        reportFinished(lock);
        while (items_.size() >= window_) {
            waitForFront(lock);
            reportFinished(lock);
        }
        items_.push_back(Item{std::move(found), Outcome(), false});
        // Wake a worker only when one sleeps and a batch is ready (or the reader is about to wait).
        if (idleWorkers_ > 0 && enoughToTake()) workAvailable_.notify_one();
    }

    // Waits for every class handed in and reports the rest; the workers end.
    void finish() {
        if (workers_.empty()) return;
        {
            std::unique_lock<std::mutex> lock(lock_);
            draining_ = true;  // every class is in: workers take what is left, however little
            workAvailable_.notify_all();
            while (!items_.empty()) {
                reportFinished(lock);
                if (!items_.empty()) waitForFront(lock);
            }
            stopping_ = true;
        }
        workAvailable_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

    ClassPipeline(const ClassPipeline&) = delete;
    ClassPipeline& operator=(const ClassPipeline&) = delete;

  private:
    static const unsigned kWindowPerJob = 256;
    static const size_t kBatch = 4;
    static const size_t kReportBatchPerWindow = 4;  // a quarter of the window is reported at a time

    struct Item {
        FoundClass found;
        Outcome outcome;
        bool done;
    };

    // Takes a few neighbouring classes at once: fewer trips through the lock, fewer wake-ups.
    void workerLoop() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            while (!stopping_ && !enoughToTake()) {
                ++idleWorkers_;
                workAvailable_.wait(lock);
                --idleWorkers_;
            }
            if (nextToTake_ == items_.size()) return;  // stopping, nothing left
            // A deque keeps its elements in place while others are pushed and popped at its ends.
            Item* batch[kBatch];
            size_t taken = 0;
            while (taken < kBatch && nextToTake_ < items_.size()) batch[taken++] = &items_[nextToTake_++];
            lock.unlock();
            // The batch is handed back whole, under the same hold of the lock that takes the next one.
            Outcome outcomes[kBatch];
            for (size_t i = 0; i < taken; ++i) outcomes[i] = work_(batch[i]->found);
            lock.lock();
            for (size_t i = 0; i < taken; ++i) {
                batch[i]->outcome = std::move(outcomes[i]);
                batch[i]->done = true;
            }
            if (readerWaiting_ && enoughToReport()) itemDone_.notify_one();
        }
    }

    // A full batch waits untaken, or fewer when no more can come before some are reported.
    bool enoughToTake() const {
        const size_t untaken = items_.size() - nextToTake_;
        return untaken >= kBatch || (untaken > 0 && (draining_ || items_.size() >= window_));
    }

    // The class at the front is done, and so is the one a report batch behind it (or every class is in):
    // woken for each class at the front, the reader would sleep and wake again for nearly every class.
    bool enoughToReport() const {
        if (items_.empty()) return true;
        if (!items_.front().done) return false;
        const size_t batch = window_ / kReportBatchPerWindow;
        return draining_ || items_.size() < batch || items_[batch - 1].done;
    }

    // Sleeps until the class at the front is done, and with a full window until enough are.
    void waitForFront(std::unique_lock<std::mutex>& lock) {
        readerWaiting_ = true;
        while (!enoughToReport()) itemDone_.wait(lock);
        readerWaiting_ = false;
    }

    // Reports the finished classes at the front, in order, without holding the lock while reporting.
    void reportFinished(std::unique_lock<std::mutex>& lock) {
        while (!items_.empty() && items_.front().done) {
            Item item = std::move(items_.front());
            items_.pop_front();
            --nextToTake_;
            lock.unlock();
            report_(item.found, item.outcome);
            lock.lock();
        }
    }

    Work work_;
    Report report_;
    const size_t window_;
    std::vector<std::thread> workers_;
    std::mutex lock_;  // guards items_ (its shape and the done flags) and every member below it
    std::condition_variable workAvailable_;
    std::condition_variable itemDone_;
    std::deque<Item> items_;
    size_t nextToTake_ = 0;  // the first item no worker has taken
    unsigned idleWorkers_ = 0;
    bool readerWaiting_ = false;
    bool draining_ = false;
    bool stopping_ = false;
};

#endif
