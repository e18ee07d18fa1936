// Which JVMTI events are on. Several JVMPI events ride on one JVMTI event (entry and entry with the
// receiver on method entry; collector start and finish on both collector events), so each JVMTI event
// is recomputed from the union of its riders whenever one of them is switched, all under one lock.
// Also what each JVMPI event needs of the VM's capabilities. Knows no jvmtiEnv: the provider applies
// the modes through the function it hands in, which runs under the switchboard's lock.
// Thread-safety: set() from any thread (serialised by lock_); enabled() lock-free from callbacks.
#ifndef ZV_EVENT_SWITCHBOARD_H
#define ZV_EVENT_SWITCHBOARD_H

#include <jvmti.h>

#include <atomic>
#include <mutex>

class EventSwitchboard {
  public:
    // Turns one JVMTI event on or off; false when the VM refused.
    using Apply = bool (*)(void* context, jvmtiEvent event, bool on);
    static constexpr int kJvmpiSlots = 64;

    EventSwitchboard(Apply apply, void* context) : apply_(apply), context_(context) {}

    // Whether the JVMPI event can be switched at all (requested-only and unknown events cannot).
    static bool switchable(jint jvmpi_event);
    // The capabilities the event needs; false when it is not switchable.
    static bool capabilitiesFor(jint jvmpi_event, jvmtiCapabilities* caps);

    // Switches the JVMPI event and brings its JVMTI events to the union of their riders. When the VM
    // refuses a change, everything is put back as it was and false is returned.
    bool set(jint jvmpi_event, bool on);
    bool enabled(jint jvmpi_event) const {
        return jvmpi_event >= 0 && jvmpi_event < kJvmpiSlots &&
               on_[jvmpi_event].load(std::memory_order_relaxed);
    }

  private:
    bool wanted(jvmtiEvent event) const;  // with lock_ held
    bool bring(jvmtiEvent event);         // with lock_ held: applies the union when it differs

    Apply apply_;
    void* context_;
    std::atomic<bool> on_[kJvmpiSlots]{};  // written under lock_, read without it
    std::mutex lock_;                      // guards jvmti_on_ and every call of apply_
    bool jvmti_on_[JVMTI_MAX_EVENT_TYPE_VAL + 1]{};
};

#endif
