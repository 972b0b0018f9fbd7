// The program's logical file name ("Orvikex.Exe", "Orvikdb.Exe", ...).
//
// Each program of the system is known by the file name it has on Windows:
// its log letter, the event source of its system log entries, its named
// objects and the service's records all use that name, whatever the Linux
// binary is called. A program sets it once at the start of main, before any
// thread starts; tests set it for the program they stand in for. Until it is
// set, the name is the file name of the running binary.
#pragma once

#include <string>

namespace platform {

void SetProgramFileName(const std::string& name);
// The logical file name, without folder.
std::string ProgramFileName();

} // namespace platform
