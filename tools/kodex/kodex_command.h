// The subcommands of the kodex program. Each lives in its own file and is listed once in the
// table of main.cpp; adding one means adding its file and one row there.
#ifndef KODEX_TOOL_KODEX_COMMAND_H
#define KODEX_TOOL_KODEX_COMMAND_H

struct KodexCommand {
    const char* name;
    const char* usage;  // arguments after the subcommand name
    const char* summary;
    int (*run)(int argc, char** argv);  // argv[0] is the first argument after the name
};

int runPrintCommand(int argc, char** argv);
int runCheckCommand(int argc, char** argv);
int runRoundtripCommand(int argc, char** argv);
int runInstrumentCommand(int argc, char** argv);

#endif
