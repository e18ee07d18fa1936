// Rewrites classes on several threads while one thread reads them: the reading thread hands each class in
// with add(), worker threads run the work on it, and the reading thread gets every outcome back in the
// order the classes came in (report), so what a command prints and writes does not depend on the number
// of threads. With one job there are no workers: add() runs the work and the report itself.
// At most a window of classes is held at once (read but not yet reported), so memory stays bounded.
// Thread-safety: add() and finish() belong to the thread that made the pipeline; work runs on the
// workers, one class per call, and must touch nothing shared without its own guard; report runs on the
// reading thread.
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

template <class Outcome>
class ClassPipeline {
  public:
    using Work = std::function<Outcome(const std::string& name, std::vector<char>& bytes)>;
    using Report = std::function<void(const std::string& name, std::vector<char>& bytes, Outcome& outcome)>;

    ClassPipeline(unsigned jobs, Work work, Report report)
        : work_(std::move(work)), report_(std::move(report)), window_(jobs * kWindowPerJob) {
        if (jobs <= 1) return;
        for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { workerLoop(); });
    }
    ~ClassPipeline() { finish(); }

    void add(std::string name, std::vector<char> bytes) {
        if (workers_.empty()) {
            Outcome outcome = work_(name, bytes);
            report_(name, bytes, outcome);
            return;
        }
        std::unique_lock<std::mutex> lock(lock_);
        reportFinished(lock);
        while (items_.size() >= window_) {
            itemDone_.wait(lock);
            reportFinished(lock);
        }
        items_.push_back(Item{std::move(name), std::move(bytes), Outcome(), false});
        workAvailable_.notify_one();
    }

    // Waits for every class handed in and reports the rest; the workers end.
    void finish() {
        if (workers_.empty()) return;
        {
            std::unique_lock<std::mutex> lock(lock_);
            while (!items_.empty()) {
                reportFinished(lock);
                if (!items_.empty()) itemDone_.wait(lock);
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
    static const unsigned kWindowPerJob = 16;

    struct Item {
        std::string name;
        std::vector<char> bytes;
        Outcome outcome;
        bool done;
    };

    void workerLoop() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            while (!stopping_ && nextToTake_ == items_.size()) workAvailable_.wait(lock);
            if (nextToTake_ == items_.size()) return;  // stopping, nothing left
            // A deque keeps its elements in place while others are pushed and popped at its ends.
            Item& item = items_[nextToTake_++];
            lock.unlock();
            Outcome outcome = work_(item.name, item.bytes);
            lock.lock();
            item.outcome = std::move(outcome);
            item.done = true;
            itemDone_.notify_all();
        }
    }

    // Reports the finished classes at the front, in order, without holding the lock while reporting.
    void reportFinished(std::unique_lock<std::mutex>& lock) {
        while (!items_.empty() && items_.front().done) {
            Item item = std::move(items_.front());
            items_.pop_front();
            --nextToTake_;
            lock.unlock();
            report_(item.name, item.bytes, item.outcome);
            lock.lock();
        }
    }

    Work work_;
    Report report_;
    const size_t window_;
    std::vector<std::thread> workers_;
    std::mutex lock_;  // guards items_ (its shape and the done flags), nextToTake_ and stopping_
    std::condition_variable workAvailable_;
    std::condition_variable itemDone_;
    std::deque<Item> items_;
    size_t nextToTake_ = 0;  // the first item no worker has taken
    bool stopping_ = false;
};

#endif
