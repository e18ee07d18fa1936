// The reference clients' link to the viewer, for a program started with the agent's -zv_socket option:
// the connection once the VM runs, the name of each snapshot file the client writes, and the program's
// end held in the exit breakpoint until the viewer has closed its window. Without the option every
// call does nothing. Any thread; the controller orders the messages (named lock 2).
#ifndef ZVCLIENT_VIEWER_LINK_H
#define ZVCLIENT_VIEWER_LINK_H

#include <string>

namespace zvclient {

// At the VM's start (its init event): connects to the viewer the socket option names.
void connectViewer();

// Tells a connected viewer the file the client has just written (its absolute name).
void announceSnapshot(const std::string& path);

// At the program's end, after the client's own exit snapshot: with a viewer connected, the exit
// breakpoint (messages 25 and 50), holding the ending thread until the viewer closes its window.
void viewerProgramEnds();

}  // namespace zvclient

#endif
