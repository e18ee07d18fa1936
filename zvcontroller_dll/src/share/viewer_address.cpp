#include "viewer_address.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "viewer_protocol.h"

namespace {

// The whole text must be one decimal number (an optional sign, then digits) that a port can hold once
// the defaults are applied; anything else fails the attempt instead of connecting somewhere unmeant.
bool readPort(const char* text, int32_t* port) {
    const char* digits = text;
    if (*digits == '+' || *digits == '-') ++digits;
    if (*digits == '\0') return false;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
    }
    // Long enough to overflow strtol's range checks is far beyond a port either way.
    long value = strlen(digits) > 6 ? (*text == '-' ? -1 : 65536) : strtol(text, nullptr, 10);
    if (value > 65535) return false;
    *port = value < 1 ? CO_DEFAULT_PORT : static_cast<int32_t>(value);
    return true;
}

}  // namespace

ViewerAddress parseViewerAddress(const char* value) {
    ViewerAddress address{};
    address.kind = ViewerAddress::kNoViewer;
    address.port = CO_DEFAULT_PORT;
    if (value == nullptr || *value == '\0' || strcmp(value, "none") == 0) return address;

    address.kind = ViewerAddress::kInvalid;
    const char* colon = strchr(value, ':');
    size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - value) : strlen(value);
    if (hostLength >= sizeof address.host) return address;
    if (colon != nullptr && !readPort(colon + 1, &address.port)) return address;
    if (hostLength == 0) {
        strcpy(address.host, kLocalHost);
    } else {
        memcpy(address.host, value, hostLength);
        address.host[hostLength] = '\0';
    }
    address.kind = ViewerAddress::kConnect;
    return address;
}
