// The provider's announced threads: each one's JNIEnv mapped to a global reference to its Thread
// object, which the JVMPI services need to name another thread to JVMTI. A thread enters the map when
// it announces itself, on its own first event, and leaves it at its own end, so an entry never
// outlives its thread. The map holds references but makes no JNI calls: the caller creates and deletes
// them, and reads an entry only inside withThread, where no end can delete it.
// Thread-safety: every member from any thread; lock_ guards threads_.
#ifndef ZV_PROVIDER_THREAD_MAP_H
#define ZV_PROVIDER_THREAD_MAP_H

#include <jvmti.h>

#include <cstddef>
#include <mutex>
#include <unordered_map>

class ProviderThreadMap {
  public:
    // Records the thread's reference. Returns the one an ended thread with the same JNIEnv left behind
    // (for the caller to delete), or null.
    jthread insert(JNIEnv* env, jthread global) {
        std::lock_guard<std::mutex> hold(lock_);
        jthread& entry = threads_[env];
        jthread stale = entry;
        entry = global;
        return stale;
    }

    // Forgets the thread; returns its reference for the caller to delete, or null when it was unknown.
    jthread remove(JNIEnv* env) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = threads_.find(env);
        if (found == threads_.end()) return nullptr;
        jthread ref = found->second;
        threads_.erase(found);
        return ref;
    }

    // use(reference) under the lock, for the caller to take a reference of its own; null when unknown.
    template <typename Use>
    jthread withThread(JNIEnv* env, Use use) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = threads_.find(env);
        return found == threads_.end() ? nullptr : use(found->second);
    }

    size_t size() {
        std::lock_guard<std::mutex> hold(lock_);
        return threads_.size();
    }

  private:
    std::mutex lock_;  // guards threads_
    std::unordered_map<JNIEnv*, jthread> threads_;
};

#endif
