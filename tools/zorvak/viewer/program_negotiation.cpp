/*
 * Runs the opening dialogue with a program as strict turns on one socket. The program sends four
 * magic bytes and gets two accepting bytes, sends two version bytes and gets one, sends its
 * selector and gets the last. The first step that fails ends the dialogue and leaves its reason
 * for the caller. Time-outs are switched on for the exchange and off again on the way out,
 * whatever the result. Closing the socket is left to the caller.
 */
#include "program_negotiation.h"

#include "viewer_protocol.h"

namespace {

const uint8_t kMagic[4] = {CO_MAGIC_0, CO_MAGIC_1, CO_MAGIC_2, CO_MAGIC_3};
const uint8_t kAccept = 1, kRefuse = 0;

// Exactly n bytes from the program, or false with why; each wait for more is limited.
bool receive(CBlockingSocket& link, uint8_t* bytes, int n, int timeoutSeconds, const char* what,
             std::string* why) {
    // A receive may bring fewer bytes than asked for, so the loop continues behind those it has.
    // The limit starts anew with each receive: four bytes that trickle in singly may take up to
    // four times timeoutSeconds.
    for (int got = 0; got < n;) {
        int r = link.Receive(bytes + got, n - got, timeoutSeconds);
        if (r > 0) {
            got += r;
            continue;
        }
        *why = r == CBlockingSocket::kTimedOut
                   ? "the program sent no " + std::string(what) + " within " +
                         std::to_string(timeoutSeconds) + " s of the negotiation"
                   : "the program ended the link during the negotiation, before it sent its " +
                         std::string(what);
        return false;
    }
    return true;
}

// Sends one byte of the dialogue; why is written only when that fails.
bool answer(CBlockingSocket& link, uint8_t byte, int timeoutSeconds, std::string* why) {
    if (link.Write(&byte, 1, timeoutSeconds) == 1) return true;
    *why = "the program ended the link while the viewer answered its negotiation";
    return false;
}

std::string hex(const uint8_t* bytes, int n) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0) text += ' ';
        // High half first, with a space between bytes: 0x0A and 0xF3 give "0a f3".
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
    }
    return text;
}

// The magic step: true when the program sent the magic number (and nothing was answered yet).
bool readMagic(CBlockingSocket& link, int timeoutSeconds, std::string* why) {
    uint8_t magic[4];
    if (!receive(link, magic, 4, timeoutSeconds, "magic number", why)) return false;
    if (magic[0] == kMagic[0] && magic[1] == kMagic[1] && magic[2] == kMagic[2] && magic[3] == kMagic[3])
        return true;
    // The refusal is sent as a courtesy. Whether it arrives does not matter, so its own error goes
    // into a string that is dropped, and the caller learns of the wrong magic.
    std::string refusal;
    answer(link, kRefuse, timeoutSeconds, &refusal);
    *why = "refused a connection whose first bytes (" + hex(magic, 4) + ") are not the magic number";
    return false;
}

}  // namespace

NegotiationOutcome negotiateWithProgram(CBlockingSocket& link, int timeoutSeconds) {
    NegotiationOutcome outcome;
    // Without this the time limits given to the socket's calls would not be in force while an
    // untested program is on the other end.
    link.noTimeout = 0;
    // The steps run in a lambda so that each early return still passes the line that restores
    // noTimeout.
    outcome.accepted = [&] {
        std::string* why = &outcome.why;
        if (!readMagic(link, timeoutSeconds, why)) return false;
        // The magic is accepted and the connection is free.
        if (!answer(link, kAccept, timeoutSeconds, why) || !answer(link, kAccept, timeoutSeconds, why))
            return false;
        uint8_t version[2];
        if (!receive(link, version, 2, timeoutSeconds, "protocol version", why)) return false;
        // Both numbers have to match exactly; a newer minor version is refused like an older one.
        if (version[0] != CO_VERSION_MAJOR || version[1] != CO_VERSION_MINOR) {
            // A failed answer may write to why here, but the version message replaces it straight
            // after.
            answer(link, kRefuse, timeoutSeconds, why);
            *why = "refused a program of protocol version " + std::to_string(version[0]) + "." +
                   std::to_string(version[1]) + "; this viewer speaks " + std::to_string(CO_VERSION_MAJOR) +
                   "." + std::to_string(CO_VERSION_MINOR);
            return false;
        }
        if (!answer(link, kAccept, timeoutSeconds, why)) return false;
        uint8_t selector;
        if (!receive(link, &selector, 1, timeoutSeconds, "analysis kind", why)) return false;
        // Kept before the check, so the outcome names the selector even when it is refused.
        outcome.selector = selector;
        // The kinds are accepted singly and not as a combination: 3 is refused although 1 and 2
        // are served.
        if (selector != 0 && selector != 1 && selector != 2 && selector != 4) {
            answer(link, kRefuse, timeoutSeconds, why);
            *why = "refused a program of analysis kind " + std::to_string(selector) +
                   ", which is none of 0 (none), 1 (profiler), 2 (coverage) and 4 (threads)";
            return false;
        }
        return answer(link, kAccept, timeoutSeconds, why);
    }();
    link.noTimeout = 1;
    return outcome;
}

bool refuseBusy(CBlockingSocket& link, int timeoutSeconds, std::string* why) {
    link.noTimeout = 0;
    // The bytes 1 and 0 fill the places of the two accepting bytes in the full negotiation: magic
    // right, connection not free. The chain stops at the first step that fails, whose reason is
    // then in why.
    bool told = readMagic(link, timeoutSeconds, why) && answer(link, kAccept, timeoutSeconds, why) &&
                answer(link, kRefuse, timeoutSeconds, why);
    link.noTimeout = 1;
    return told;
}

const char* analysisName(int selector) {
    switch (selector) {
        case 1:
            return "profiler";
        case 2:
            return "coverage";
        case 4:
            return "threads";
        // 0 ends up here, and so does any number outside the served kinds.
        default:
            return "no analysis";
    }
}
