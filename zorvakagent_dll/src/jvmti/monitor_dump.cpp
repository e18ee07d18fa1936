/*
 * Finds Java monitors through the threads that hold or block on them, then appends one binary
 * record per monitor to the caller's byte vector. WriteMonitorDump opens a JNI local frame and
 * runs two passes inside it: collect gathers distinct monitors with their 32-bit ids, and write
 * asks JVMTI about each one and emits its record. The monitor references kept between the passes
 * are local ones, so both passes must finish on the same thread before the frame is popped.
 */
#include "monitor_dump.h"

#include <cstdint>

#include "dump_bytes.h"
#include "jvmti_provider.h"

namespace {

// The record's ids have 32 bits; a tag beyond them cannot be written and is refused, never cut.
bool Id32(jobjectID id, uint32_t* out) {
    uintptr_t value = reinterpret_cast<uintptr_t>(id);
    // 4294967295 still fits; 4294967296 is refused, since cutting it to 32 bits would give 0, the
    // value written for no owner.
    if (value > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

class MonitorDumpWriter {
  public:
    MonitorDumpWriter(JvmtiProvider* provider, JNIEnv* jni, std::vector<unsigned char>* out)
        : provider_(provider), jvmti_(provider->jvmti()), jni_(jni), bytes_(out) {}

    bool collect() {
        jint thread_count = 0;
        jthread* threads = nullptr;
        if (jvmti_->GetAllThreads(&thread_count, &threads) != JVMTI_ERROR_NONE) return false;
        // A thread, its monitors and each monitor's owner and waiters: a few references per thread.
        jni_->EnsureLocalCapacity(8 * thread_count + 64);
        for (jint i = 0; i < thread_count; ++i) {
            jint owned_count = 0;
            jobject* owned = nullptr;
            // A thread may end after it was listed, so a failed query skips that thread's owned
            // monitors and the walk goes on.
            if (jvmti_->GetOwnedMonitorInfo(threads[i], &owned_count, &owned) == JVMTI_ERROR_NONE) {
                for (jint k = 0; k < owned_count; ++k) add(owned[k]);
                jvmti_->Deallocate(reinterpret_cast<unsigned char*>(owned));
            }
            // JVMTI also names here the monitor a thread is in Object.wait() on, which brings in
            // monitors that have waiters but no owner.
            jobject contended = nullptr;
            if (jvmti_->GetCurrentContendedMonitor(threads[i], &contended) == JVMTI_ERROR_NONE)
                add(contended);
        }
        jvmti_->Deallocate(reinterpret_cast<unsigned char*>(threads));
        return true;
    }

    void write() {
        for (size_t i = 0; i < monitors_.size(); ++i) writeMonitor(monitors_[i], ids_[i]);
    }

  private:
    void add(jobject monitor) {
        if (monitor == nullptr) return;
        uint32_t id = 0;
        if (!Id32(provider_->idOf(monitor), &id)) return;
        // Two local references to one object can differ as pointers, so duplicates are found by
        // tag: a monitor owned by one thread and contended by another is kept once.
        for (uint32_t known : ids_) {
            if (known == id) return;
        }
        monitors_.push_back(monitor);
        ids_.push_back(id);
    }

    bool threadId(jthread thread, uint32_t* id) {
        return thread != nullptr && Id32(provider_->idOf(thread), id);
    }

    void writeMonitor(jobject monitor, uint32_t monitor_id) {
        jvmtiMonitorUsage usage{};
        if (jvmti_->GetObjectMonitorUsage(monitor, &usage) != JVMTI_ERROR_NONE) return;
        // Some VMs count the threads in wait() among the waiters to own the monitor: they are only
        // waiting to be notified, so they leave the contending list.
        std::vector<uint32_t> contending;
        // With waiters A and B and notify waiters B, contending becomes A and waiting becomes B.
        for (jint i = 0; i < usage.waiter_count; ++i) {
            bool notify_waiter = false;
            for (jint k = 0; k < usage.notify_waiter_count; ++k)
                notify_waiter =
                    notify_waiter || jni_->IsSameObject(usage.waiters[i], usage.notify_waiters[k]);
            uint32_t id = 0;
            if (!notify_waiter && threadId(usage.waiters[i], &id)) contending.push_back(id);
        }
        std::vector<uint32_t> waiting;
        for (jint i = 0; i < usage.notify_waiter_count; ++i) {
            uint32_t id = 0;
            if (threadId(usage.notify_waiters[i], &id)) waiting.push_back(id);
        }
        uint32_t owner = 0;
        if (usage.owner != nullptr && !threadId(usage.owner, &owner)) owner = 0;
        // This frees the arrays; the thread references they held stay in the local frame until it
        // is popped.
        jvmti_->Deallocate(reinterpret_cast<unsigned char*>(usage.waiters));
        jvmti_->Deallocate(reinterpret_cast<unsigned char*>(usage.notify_waiters));
        // Threads run on between the two passes, so a collected monitor may be idle by now and
        // gets no record.
        if (owner == 0 && contending.empty() && waiting.empty()) return;

        DumpBytes out(bytes_);
        out.put1(JVMPI_MONITOR_JAVA);
        out.put4(monitor_id);
        out.put4(owner);
        out.put4(static_cast<uint32_t>(usage.entry_count));
        // The counts come from the filtered lists, not from usage, so they match the ids that
        // follow even when a thread was left out.
        out.put4(static_cast<uint32_t>(contending.size()));
        for (uint32_t id : contending) out.put4(id);
        out.put4(static_cast<uint32_t>(waiting.size()));
        for (uint32_t id : waiting) out.put4(id);
    }

    JvmtiProvider* provider_;
    jvmtiEnv* jvmti_;
    JNIEnv* jni_;
    std::vector<unsigned char>* bytes_;
    // Parallel to ids_: the same index gives a monitor and its id, so both must grow together.
    std::vector<jobject> monitors_;
    std::vector<uint32_t> ids_;
};

}  // namespace

bool WriteMonitorDump(JvmtiProvider* provider, JNIEnv* jni, std::vector<unsigned char>* out) {
    // Every local reference of the walk goes with this frame.
    if (jni->PushLocalFrame(64) != JNI_OK) return false;
    MonitorDumpWriter writer(provider, jni, out);
    bool ok = writer.collect();
    // When collecting fails nothing has been appended, so out is unchanged.
    if (ok) writer.write();
    jni->PopLocalFrame(nullptr);
    return ok;
}
