// The subcommands of the zorvak program. Each lives in its own file and is listed once in the table of
// main.cpp; adding one means adding its file and one row there.
#ifndef ZORVAK_TOOL_ZORVAK_COMMAND_H
#define ZORVAK_TOOL_ZORVAK_COMMAND_H

struct ZorvakCommand {
    const char* name;
    const char* usage;  // arguments after the subcommand name
    const char* summary;
    int (*run)(int argc, char** argv);  // argv[0] is the first argument after the name
    bool runsWithoutArguments = false;  // every argument is optional
};

int runInfoCommand(int argc, char** argv);
int runRecordsCommand(int argc, char** argv);
int runReportCommand(int argc, char** argv);
int runRunCommand(int argc, char** argv);
int runTreeCommand(int argc, char** argv);
int runCoverageCommand(int argc, char** argv);
int runMergeCommand(int argc, char** argv);
int runViewerCommand(int argc, char** argv);

#endif
