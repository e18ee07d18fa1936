/*
 * Keeps the optional link to the viewer: a failed connection is only reported on stderr, and the
 * later calls do nothing unless the link is up.
 */
#include "viewer_link.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "viewer_messages.h"
#include "zvcontroller.h"

namespace zvclient {

void connectViewer() {
    if (CO_ConnectToViewer() != 1) fprintf(stderr, "zorvak: the program runs without the viewer\n");
}

void announceSnapshot(const std::string& path) {
    if (path.empty() || CO_CheckState(CO_STATE_CONNECTED) == 0) return;
    // realpath gives null when the path cannot be resolved; the path then goes out as given, and
    // free accepts the null.
    char* absolute = realpath(path.c_str(), nullptr);
    std::string name = absolute != nullptr ? absolute : path;
    free(absolute);
    if (name.size() > 0xFFFF) return;  // no wire text holds it
    // The length follows the message code, high byte first: 300 bytes are sent as 1 and 44.
    std::vector<unsigned char> message = {CO_CLIENT_SNAPSHOT_WRITTEN,
                                          static_cast<unsigned char>(name.size() >> 8),
                                          static_cast<unsigned char>(name.size())};
    message.insert(message.end(), name.begin(), name.end());
    CO_SendData(message.data(), static_cast<int32_t>(message.size()));
}

void viewerProgramEnds() {
    if (CO_CheckState(CO_STATE_CONNECTED) != 0) CO_ProgramExitBreakpoint(1);
}

}  // namespace zvclient
