// The viewer's side of the negotiation with a program that has just connected: it reads the magic
// number, the protocol version and the function selector byte by byte, each wait limited, and answers
// each step, refusing with a zero what it cannot serve. Also the short answer to a program that comes
// while another is connected. Works on the socket it is given; one thread per socket.
#ifndef ZORVAK_PROGRAM_NEGOTIATION_H
#define ZORVAK_PROGRAM_NEGOTIATION_H

#include <string>

#include "blocking_socket.h"

struct NegotiationOutcome {
    bool accepted = false;
    int selector = -1;  // the program's analysis (function selector), once it was read
    std::string why;    // when not accepted: what happened, for a person
};

// Negotiates on the link; every wait for the program's bytes ends after timeoutSeconds. The link is
// left blocking without time-outs, as the wire runs after the negotiation.
NegotiationOutcome negotiateWithProgram(CBlockingSocket& link, int timeoutSeconds);

// Tells a program that the viewer is in use: its magic number is accepted, the connection refused.
// false when it did not get that far (why says so).
bool refuseBusy(CBlockingSocket& link, int timeoutSeconds, std::string* why);

// "profiler", "coverage", "threads", or "no analysis" for a selector the program may send.
const char* analysisName(int selector);

#endif
