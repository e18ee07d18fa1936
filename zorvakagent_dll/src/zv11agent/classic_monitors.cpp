// Monitor events of the classic VM: the monitor table is updated under named lock 0, then the event
// goes out without the lock.
#include <stdlib.h>

#include "classic_adapter.h"
#include "monitor_table.h"
#include "zorvak_lock.h"

namespace {

// Called with named lock 0 held.
monitor_table_t* table() {
    // Creating the table on first use needs the lock, or two threads could each make one and lose
    // the other's records.
    if (monitorTable == nullptr) monitorTable = new monitor_table_t();
    return monitorTable;
}

// Serves both the enter and the entered event; the two share this payload member and differ only
// in id.
void deliverMonitorEvent(int32_t id, uintptr_t object) {
    ZVAPI_Event event = {};
    event.id = id;
    event.payload.monitorContendedEnter.monitor = object;
    AG_DispatchEvent(&event);
}

void deliverWaitEvent(int32_t id, uintptr_t object, int64_t timeout) {
    ZVAPI_Event event = {};
    event.id = id;
    event.payload.monitorWait.monitor = object;
    event.payload.monitorWait.timeout = timeout;
    AG_DispatchEvent(&event);
}

int64_t joinTimeout(int32_t high, uint32_t low) {
    // Both halves are joined as unsigned, so a negative high half is neither shifted nor
    // sign-extended. High 1 and low 5 give 4294967301; high -1 with low 0xFFFFFFFF gives -1.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}

}  // namespace

void AG11_MonitorEnter(uintptr_t object, const ClassicMonitorInfo* info) {
    // Without info the table stays as it is, but the event still goes out.
    if (info != nullptr) {
        ZorvakLock lock;
        table()->enter(*info);
    }
    deliverMonitorEvent(ZVAPI_EVENT_MONITOR_CONTENDED_ENTER, object);
}

void AG11_MonitorEntered(uintptr_t object, const ClassicMonitorInfo* info, int32_t contended) {
    if (info != nullptr) {
        ZorvakLock lock;
        // Called for uncontended entries too, because it also refreshes the owner and entry count.
        table()->entered(*info, contended != 0);
    }
    if (contended) deliverMonitorEvent(ZVAPI_EVENT_MONITOR_CONTENDED_ENTERED, object);
}

void AG11_MonitorWait(uintptr_t object, int32_t timeoutHigh, uint32_t timeoutLow,
                      const ClassicMonitorInfo* info) {
    if (info != nullptr) {
        ZorvakLock lock;
        table()->wait(*info);
    }
    int64_t timeout = joinTimeout(timeoutHigh, timeoutLow);
    // A negative timeout is reported as 0.
    deliverWaitEvent(ZVAPI_EVENT_MONITOR_WAIT, object, timeout < 0 ? 0 : timeout);
}

void AG11_MonitorWaited(uintptr_t object, int32_t timeoutHigh, uint32_t timeoutLow,
                        const ClassicMonitorInfo* info) {
    if (info != nullptr) {
        ZorvakLock lock;
        table()->waited(*info);
    }
    deliverWaitEvent(ZVAPI_EVENT_MONITOR_WAITED, object, joinTimeout(timeoutHigh, timeoutLow));
}

void AG11_MonitorUnowned(uintptr_t monitor) {
    ZorvakLock lock;
    // No table means no recorded owner to clear, so none is created here.
    if (monitorTable != nullptr) monitorTable->unowned(monitor);
}

void AG11_MonitorDump(const uint8_t* begin, const uint8_t* end) {
    ZVAPI_Event event = {};
    event.id = ZVAPI_EVENT_MONITOR_DUMP;
    event.payload.monitorDump.begin = begin;
    event.payload.monitorDump.end = end;
    AG_DispatchEvent(&event);
}

void classicMonitorDump(void) {
    uint8_t* buffer = nullptr;
    size_t length = 0;
    {
        ZorvakLock lock;
        // The dump is a private copy, so it can be delivered after the lock is released while
        // other threads change the table.
        if (monitorTable != nullptr) buffer = monitorTable->dump(&length);
    }
    AG11_MonitorDump(buffer, buffer != nullptr ? buffer + length : nullptr);
    // The clients' range ends here: the bytes are valid only during the delivery. With no buffer,
    // both ends of the range are null and free does nothing.
    free(buffer);
}
