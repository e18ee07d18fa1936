/*
 * Renders a decoded message as text in two stages. Messages that carry no figures are looked up in
 * a table of fixed sentences; the others are formatted by id, with times and sizes passed through
 * the helpers here. A message that fits neither, or whose number of values is not the expected
 * one, falls back to its plain name, so the result has at least one line.
 */
#include "message_text.h"

#include <inttypes.h>
#include <stdio.h>
#include <time.h>

#include "viewer_console.h"
#include "viewer_messages.h"

namespace {

struct BareMessage {
    int id;
    const char* text;
};

const BareMessage kBareMessages[] = {
    {CO_REPLY_CONNECTED, "the program's link is set up"},
    {CO_REPLY_RUNNING, "the program is running"},
    {CO_REPLY_SUSPENDED, "the program is suspended"},
    {CO_REPLY_EXIT_BEGUN, "the program is ending"},
    {CO_REPLY_EXIT_DONE, "the program's data for its end is complete"},
    {CO_REPLY_CHECKPOINT_CLEARED, "heap checkpoint cleared"},
    {CO_REPLY_PAUSED, "recording paused"},
    {CO_REPLY_RECORDING, "recording"},
    {CO_REPLY_HEAP_RECORDING, "heap recording on"},
    {CO_REPLY_HEAP_PAUSED, "heap recording paused"},
    {CO_REPLY_DEAD_OBJECTS_ON, "dead-object recording on"},
    {CO_REPLY_DEAD_OBJECTS_OFF, "dead-object recording paused"},
};

}  // namespace

std::string wallTime(int64_t milliseconds) {
    // Years the calendar functions handle on every system: 1970 to 9999.
    constexpr int64_t kLastMillisecond = INT64_C(253402300799999);
    // The range test also keeps the remainder below from being negative, since a value under zero
    // never reaches it.
    if (milliseconds < 0 || milliseconds > kLastMillisecond) return std::to_string(milliseconds) + " ms";
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    struct tm local;
    char text[64];
    if (localtime_r(&seconds, &local) == nullptr ||
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::to_string(milliseconds) + " ms";
    char withMillis[80];
    // The milliseconds are padded to three digits: 5 ms past the second is ".005", where ".5"
    // would read as half a second.
    snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(milliseconds % 1000));
    return withMillis;
}

std::string byteCount(int64_t bytes) {
    std::string text = std::to_string(bytes) + " bytes";
    // Small and negative counts have no scaled form.
    if (bytes < 1024) return text;
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double size = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // Stops at TiB, the last unit of the table, however large the number. For 12582912 the first
    // division gives 12288, one more gives 12.0, and unit is 1 for MiB.
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    char scaled[48];
    snprintf(scaled, sizeof scaled, " (%.1f %s)", size, kUnits[unit]);
    return text + scaled;
}

std::vector<std::string> describeMessage(const ProgramMessage& m) {
    for (const BareMessage& bare : kBareMessages) {
        if (bare.id == m.id) return {bare.text};
    }
    switch (m.id) {
        case CO_REPLY_MEMORY:
            // The values are indexed only after their number is checked; a mismatch leaves the
            // switch for the plain name.
            if (m.values.size() != 3) break;
            // Total and free are the VM's 32-bit figures, so a large heap may show them wrapped.
            return {"memory at " + wallTime(m.values[0]) + ": used " + byteCount(m.values[1]) + ", free " +
                    byteCount(m.values[2])};
        case CO_REPLY_CHECKPOINT_SET:
            if (m.values.size() != 1) break;
            return {"heap checkpoint set at " + wallTime(m.values[0])};
        case CO_REPLY_RECYCLING_LOCATION: {
            std::vector<std::string> lines = {"memory recycling locations: " + std::to_string(m.values[0])};
            // values[0] is the count, so the number that belongs to texts[i] is at i + 1: values
            // 2, 7, 9 with texts A and B give "7 A" and "9 B". The loop ends with the shorter of
            // the two lists.
            for (size_t i = 0; i < m.texts.size() && i + 1 < m.values.size(); ++i)
                lines.push_back("  " + std::to_string(m.values[i + 1]) + " " + printable(m.texts[i]));
            return lines;
        }
        default:
            break;
    }
    return {messageName(m.id)};
}
