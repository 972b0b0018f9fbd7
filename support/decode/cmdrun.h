// The command runner: starts a command line without a window, either only
// starting it or watching it to its end while collecting what it writes to
// its standard output and standard error, within a time limit.
//
// The command line is a Windows command line as the settings store it; it
// is split into the program and its arguments by the one tokenizer of the
// platform layer (platform::CommandLineToArgv) and started directly, never
// through a shell.
#pragma once

#include <string>

// timeout above 0: watch, limit timeout seconds; 0: watch, limit from the
// environment variable TAXEXEWAIT in milliseconds (0 there: no limit), else
// 120000 ms; below 0: start only. folder: the command's working folder, null
// for the caller's own. False, without running anything, when any of the
// three output texts is missing. True when the command started (start
// only), or ended without writing to its standard error (watched); on false
// message says why ("EXE error. " and the error text for a command that
// wrote to its standard error). A watched command is watched to its end,
// also after it wrote to its standard error; one still running when its time
// limit passes is ended with every process it started.
bool ExecuteStdOutErr(const std::string& command, std::string* std_out, std::string* std_err,
                      std::string* message, int timeout, const char* folder);
