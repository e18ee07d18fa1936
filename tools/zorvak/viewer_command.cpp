// zorvak viewer [--port N] [--out DIR] [--timeout S]: a console viewer for one program on the wire. It
// listens on the loopback port for a program started under the agent with -zv_socket, shows what the
// program reports as it happens, takes commands from standard input, and stores the snapshots the
// program writes in the output folder.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "viewer_commands.h"
#include "viewer_console.h"
#include "viewer_protocol.h"
#include "viewer_session.h"
#include "zorvak_command.h"

namespace {

const char kUsage[] =
    "usage: zorvak viewer [--port N] [--out DIR] [--timeout SECONDS]\n"
    "  --port N           the loopback port to listen on (default 4444; 0: any free port, which is shown)\n"
    "  --out DIR          where the program's snapshots are stored (default zorvak-out)\n"
    "  --timeout SECONDS  the longest wait for the rest of a message or negotiation step the program\n"
    "                     has begun (default 10)\n";
const char kStart[] =
    "Start the program with the agent's -zv_socket=:PORT; then type commands, one a line:\n";

int usageError(const std::string& text) {
    fprintf(stderr, "zorvak viewer: %s\n%s", text.c_str(), kUsage);
    return 2;
}

// A whole decimal number within [low, high].
bool number(const char* text, long low, long high, int* value) {
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

int runViewerCommand(int argc, char** argv) {
    ViewerSettings settings;
    settings.port = CO_DEFAULT_PORT;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--help" || a == "-h") {
            printf("%s%s%s\n", kUsage, kStart, commandHelp().c_str());
            return 0;
        } else if (a == "--port") {
            if (value == nullptr || !number(value, 0, 65535, &settings.port))
                return usageError("--port takes a port number from 0 to 65535");
        } else if (a == "--out") {
            if (value == nullptr || *value == '\0') return usageError("--out takes a folder");
            settings.out = value;
        } else if (a == "--timeout") {
            if (value == nullptr || !number(value, 1, 3600, &settings.timeoutSeconds))
                return usageError("--timeout takes a number of seconds from 1 to 3600");
        } else {
            return usageError("unknown argument " + a);
        }
        ++i;
    }
    // Output to a closed pipe must not end the viewer while the program waits on it.
    signal(SIGPIPE, SIG_IGN);
    ViewerConsole console(stdout, stderr);
    ViewerSession session(settings, console);
    return session.run(STDIN_FILENO);
}
