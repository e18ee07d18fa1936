// The viewer's address from the agent's socket option value: none, "host", ":port" or "host:port".
// A pure function of its argument; safe from any thread.
#ifndef ZV_VIEWER_ADDRESS_H
#define ZV_VIEWER_ADDRESS_H

#include <stdint.h>

constexpr const char* kLocalHost = "localhost";

struct ViewerAddress {
    enum Kind {
        kNoViewer,  // no value, an empty one, or "none"
        kConnect,   // host and port hold the address
        kInvalid    // a port part that is not a number of 0 to 65535, or a host name too long for one
    } kind;
    char host[256];  // an empty or missing host is the local host
    int32_t port;    // a port below 1 is the default port
};

ViewerAddress parseViewerAddress(const char* value);

#endif
