// The process services the viewer asks for: adding to the environment and starting programs. Programs
// start in their working directory by changing to it in the child, so the viewer's own current
// directory never moves under its other threads. Any thread; the environment is process-wide.
#ifndef ZVNATIVE_PROCESS_SERVICES_H
#define ZVNATIVE_PROCESS_SERVICES_H

namespace zvnative {

// Adds NAME=value to the environment, which keeps its own copy; false for a text without '='.
bool addToEnvironment(const char* assignment);

// Starts "program arguments", split at spaces, without waiting and without leaving a child to reap.
// A program that cannot be run ends its process with status 255. Returns 0.
int startProgram(const char* program, const char* arguments, const char* directory);

// Runs "program arguments" through the shell and waits: the wait status as system() gives it, -1 when
// no shell could be started.
int runAndWait(const char* program, const char* arguments, const char* directory);

}  // namespace zvnative

#endif
