/*
 * Maps JVMPI events onto the JVMTI events that carry them through one constant table, and keeps
 * each carrier on for as long as a JVMPI event riding on it is on. A switch looks up its route,
 * changes the rider's flag under the lock, then recomputes each carrier from all the flags and
 * calls the VM only where the result differs from the recorded mode. The capability lookup reads
 * the same table but neither takes the lock nor touches the VM, so obtaining the capabilities
 * before switching an event on is left to the caller.
 */
#include "event_switchboard.h"

#include "jvmpi.h"

namespace {

// Fills unused carrier slots. JVMTI numbers its events from JVMTI_MIN_EVENT_TYPE_VAL, which is
// above zero, so this value cannot be mistaken for a real event.
constexpr jvmtiEvent kNone = static_cast<jvmtiEvent>(0);

// One JVMPI event: the JVMTI events it rides on (none for those the provider sends from its own
// bookkeeping events) and what it needs of the VM.
struct Route {
    jint jvmpi;
    jvmtiEvent carriers[2];
    void (*needs)(jvmtiCapabilities* caps);
};

const Route kRoutes[] = {
    {JVMPI_EVENT_METHOD_ENTRY,
     {JVMTI_EVENT_METHOD_ENTRY, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_method_entry_events = 1; }},
    {JVMPI_EVENT_METHOD_ENTRY2,
     {JVMTI_EVENT_METHOD_ENTRY, kNone},
     [](jvmtiCapabilities* c) {
         c->can_generate_method_entry_events = 1;
         c->can_access_local_variables = 1;  // the receiver is local 0 of the entered frame
     }},
    {JVMPI_EVENT_METHOD_EXIT,
     {JVMTI_EVENT_METHOD_EXIT, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_method_exit_events = 1; }},
    {JVMPI_EVENT_OBJECT_ALLOC,
     {JVMTI_EVENT_SAMPLED_OBJECT_ALLOC, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_sampled_object_alloc_events = 1; }},
    {JVMPI_EVENT_OBJECT_FREE,
     {JVMTI_EVENT_OBJECT_FREE, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_object_free_events = 1; }},
    {JVMPI_EVENT_CLASS_LOAD,
     {JVMTI_EVENT_CLASS_PREPARE, kNone},
     [](jvmtiCapabilities* c) {
         c->can_get_source_file_name = 1;
         c->can_maintain_original_method_order = 1;  // methods arrive in class-file order
     }},
    {JVMPI_EVENT_CLASS_LOAD_HOOK, {JVMTI_EVENT_CLASS_FILE_LOAD_HOOK, kNone}, [](jvmtiCapabilities*) {}},
    {JVMPI_EVENT_MONITOR_CONTENDED_ENTER,
     {JVMTI_EVENT_MONITOR_CONTENDED_ENTER, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_monitor_events = 1; }},
    {JVMPI_EVENT_MONITOR_CONTENDED_ENTERED,
     {JVMTI_EVENT_MONITOR_CONTENDED_ENTERED, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_monitor_events = 1; }},
    {JVMPI_EVENT_MONITOR_WAIT,
     {JVMTI_EVENT_MONITOR_WAIT, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_monitor_events = 1; }},
    {JVMPI_EVENT_MONITOR_WAITED,
     {JVMTI_EVENT_MONITOR_WAITED, kNone},
     [](jvmtiCapabilities* c) { c->can_generate_monitor_events = 1; }},
    // Both collector events always feed the relay, so that it sees every pair.
    {JVMPI_EVENT_GC_START,
     {JVMTI_EVENT_GARBAGE_COLLECTION_START, JVMTI_EVENT_GARBAGE_COLLECTION_FINISH},
     [](jvmtiCapabilities* c) { c->can_generate_garbage_collection_events = 1; }},
    {JVMPI_EVENT_GC_FINISH,
     {JVMTI_EVENT_GARBAGE_COLLECTION_START, JVMTI_EVENT_GARBAGE_COLLECTION_FINISH},
     [](jvmtiCapabilities* c) { c->can_generate_garbage_collection_events = 1; }},
    // Sent from the provider's own initialisation, death and thread events, or never (tags do not move).
    {JVMPI_EVENT_OBJECT_MOVE, {kNone, kNone}, [](jvmtiCapabilities*) {}},
    {JVMPI_EVENT_ARENA_DELETE, {kNone, kNone}, [](jvmtiCapabilities*) {}},
    {JVMPI_EVENT_THREAD_START, {kNone, kNone}, [](jvmtiCapabilities*) {}},
    {JVMPI_EVENT_THREAD_END, {kNone, kNone}, [](jvmtiCapabilities*) {}},
    {JVMPI_EVENT_JVM_INIT_DONE, {kNone, kNone}, [](jvmtiCapabilities*) {}},
    {JVMPI_EVENT_JVM_SHUT_DOWN, {kNone, kNone}, [](jvmtiCapabilities*) {}},
};

const Route* routeOf(jint jvmpi_event) {
    for (const Route& route : kRoutes) {
        if (route.jvmpi == jvmpi_event) return &route;
    }
    return nullptr;
}

}  // namespace

bool EventSwitchboard::switchable(jint jvmpi_event) {
    return routeOf(jvmpi_event) != nullptr;
}

// The set is cleared before the lookup, so the caller gets an empty one even when the answer is
// false.
bool EventSwitchboard::capabilitiesFor(jint jvmpi_event, jvmtiCapabilities* caps) {
    *caps = jvmtiCapabilities{};
    const Route* route = routeOf(jvmpi_event);
    if (route == nullptr) return false;
    route->needs(caps);
    return true;
}

// Scans the whole table, because a carrier may serve several rows. With METHOD_ENTRY switched off
// and METHOD_ENTRY2 still on, JVMTI_EVENT_METHOD_ENTRY stays wanted.
bool EventSwitchboard::wanted(jvmtiEvent event) const {
    for (const Route& route : kRoutes) {
        for (jvmtiEvent carrier : route.carriers) {
            if (carrier == event && on_[route.jvmpi].load(std::memory_order_relaxed)) return true;
        }
    }
    return false;
}

bool EventSwitchboard::bring(jvmtiEvent event) {
    bool want = wanted(event);
    if (jvmti_on_[event] == want) return true;
    if (!apply_(context_, event, want)) return false;
    // Recorded only after the VM agreed, so jvmti_on_ keeps describing the real mode and a refused
    // change is tried again at the next switch.
    jvmti_on_[event] = want;
    return true;
}

bool EventSwitchboard::set(jint jvmpi_event, bool on) {
    const Route* route = routeOf(jvmpi_event);
    if (route == nullptr) return false;
    std::lock_guard<std::mutex> hold(lock_);
    bool before = on_[jvmpi_event].load(std::memory_order_relaxed);
    // The flag must change before bring() runs, since wanted() computes the union from these
    // flags.
    on_[jvmpi_event].store(on, std::memory_order_relaxed);
    for (jvmtiEvent carrier : route->carriers) {
        // An event with no carriers skips every turn of this loop: its flag alone changes, and the
        // switch succeeds without a call to the VM.
        if (carrier == kNone || bring(carrier)) continue;
        // Refused: the rider goes back, and so does every carrier already brought to the new union.
        on_[jvmpi_event].store(before, std::memory_order_relaxed);
        // With GC_FINISH off, suppose enabling GC_START turns on the start carrier and the VM then
        // refuses the finish carrier. The flag is false again by now, so bring() turns the start
        // carrier off and finds nothing to change for the finish carrier. Had GC_FINISH been on,
        // both carriers would already have matched and no call would have been made.
        for (jvmtiEvent undo : route->carriers) {
            if (undo != kNone) bring(undo);
        }
        return false;
    }
    return true;
}
