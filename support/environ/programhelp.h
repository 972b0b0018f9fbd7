// What every program of the system answers to "--help" and "--version",
// before it starts anything: its usage line, what it does and the
// environment variables it reads; or its name and the build's four-part
// version.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct cPROGRAMHELP {
    const char* Name;    // the program's file name, "orviklis"
    const char* Usage;   // its arguments after the name ("" for none)
    const char* Purpose; // what it does, lines ended by "\n"
    // The environment variables it reads, each described once in
    // programhelp.cpp.
    std::initializer_list<std::string_view> Environment;
};

// The text "--help" prints.
std::string ProgramHelpText(const cPROGRAMHELP& help);
// The text "--version" prints: the name and the build's version.
std::string ProgramVersionText(const cPROGRAMHELP& help);

// When the first argument is "--help" or "--version", prints the answer on
// standard output and returns true: the program then ends with status 0.
bool AnswerHelpOrVersion(int argc, char** argv, const cPROGRAMHELP& help);
