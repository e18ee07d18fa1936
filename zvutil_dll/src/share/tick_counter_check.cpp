/*
 * Visits the online processors one by one, binds the thread to each and tries to read the cycle
 * counter there. Two counts carry the verdict: processors tried and processors where the read
 * worked, and the check passes only when they are equal. Failures that end the search early set
 * the counts to 0 and 1 to force a negative answer. The trap handler goes in before the first
 * read, and the binding and the handler are undone on every path.
 */
#include "tick_counter_check.h"

#include <string.h>

namespace zvutil {

bool runTickCounterCheck(TickCheckPlatform& platform, FILE* messages) {
    if (!platform.installTrap()) fputs("Error installing illegal instruction signal handler\n", messages);
    const int n = platform.onlineProcessors();
    int readable = 0;
    int tried = 0;
    if (n > 0) {
        const int limit = platform.processorLimit();
        int id = 0;
        for (; id < limit && tried < n; ++id) {
            int error = 0;
            ProcessorState state = platform.query(id, &error);
            if (state == ProcessorState::kMissing || state == ProcessorState::kOffline) continue;
            if (state == ProcessorState::kError) {
                fprintf(messages, "Error accessing processor information: %s\n", strerror(error));
                readable = 0;
                tried = 1;
                break;
            }
            // Counted before binding, so a processor that cannot be bound makes the final
            // comparison fail although the loop goes on.
            ++tried;
            if (int bindError = platform.bind(id)) {
                fprintf(messages, "Could not bind LWP: %s\n", strerror(bindError));
                continue;
            }
            if (!platform.readCounter()) {
                // One processor that traps after others did not makes the counter useless: values
                // read on different processors could not be compared.
                if (readable != 0)
                    fprintf(messages, "Error, processor %d TICK register access is out of sync.\n", id);
                // The trapping processor is already in tried: if the third one traps, readable is
                // 2 and tried is 3.
                break;
            }
            ++readable;
        }
        // The identifiers ran out before the reported number of online processors was found, so
        // the check cannot vouch for the rest.
        if (tried < n && id >= limit) {
            readable = 0;
            tried = 1;
        }
    }
    if (int unbindError = platform.unbind())
        fprintf(messages, "Could not unbind LWP: %s\n", strerror(unbindError));
    if (!platform.restoreTrap())
        fputs("Error restoring previous illegal instruction signal handler\n", messages);
    return readable == tried;
}

}  // namespace zvutil
