// The machine description: host and system names from the system, the clock and the counter from
// the timing unit, the locale from the environment.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <initializer_list>

#include "owned_text.h"
#include "ut_machine.h"
#include "ut_timing.h"

namespace {

// The character-type locale as the environment names it, in the C library's order of precedence.
const char* environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "en.8859_1";
}

}  // namespace

UT_ComputerInfo* UT_GetComputerInfo(UT_ComputerInfo* info) {
    if (info == nullptr) return nullptr;
    char host[HOST_NAME_MAX + 1] = "";
    if (gethostname(host, sizeof host) != 0) host[0] = '\0';
    host[sizeof host - 1] = '\0';
    info->hostName = zvutil::copyText(host);
    struct utsname system;
    const bool named = uname(&system) == 0;
    info->machine = zvutil::copyText(named ? system.machine : "Unknown");
    info->operatingSystem = zvutil::copyText(named ? system.sysname : "Unknown");
    info->reserved = nullptr;
    info->release = named ? atoi(system.release) : 0;
    info->clockRate = UT_GetClockRate();
    info->locale = zvutil::copyText(environmentLocale());
    info->supportedTimings = UT_GetSupportedTimings();
    return info;
}
