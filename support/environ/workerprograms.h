// The worker programs of the system and the service program that keeps
// them running: their logical file names (the names of their mutexes,
// window properties, reload events and ServiceInfo.dat lines) and their
// program files, and who started a running worker.
#pragma once

#include "platform/base/winerror.h"

#include <string>

struct cWORKERPROGRAM {
    const char* FileName; // "Orviklis.Exe"
    const char* Binary;   // "orviklis": its program file, beside the others
};

// In this fixed order: 0 the listener, 1 the processor, 2 the database
// processor, 3 the background jobs. The control program numbers its state
// boxes and live log windows by it; the service starts them in it.
extern const cWORKERPROGRAM WorkerPrograms[4];

// The service program's logical file name and its program file.
constexpr const char* SERVICE_PROGRAM_FILE = "orviksv.exe";
constexpr const char* SERVICE_PROGRAM_BINARY = "orviksv";

// True for the file name (no folder) of the service program, either name,
// without regard to case: a worker whose parent runs it was started by the
// service.
bool IsServiceProgramFile(const std::string& file_name);

// Whether process pid was started by the service program: its parent runs
// it (service, when given, gets that parent's pid). 0, or the Windows error
// of looking at the process (started is then false).
platform::DWORD IsStartedByService(platform::DWORD pid, bool& started, platform::DWORD* service = nullptr);

// The process that holds the worker's mutex (0: it does not run), and the
// Windows error of the probe.
platform::DWORD WorkerHolder(const char* file_name, platform::DWORD& pid);

// The process of the service program that runs the workers of this
// ORVIK_ROOT: the parent of a running worker when it runs the service
// program; else a process running program_folder's own service program
// file. 0 when none runs.
platform::DWORD ServiceProgramProcess(const std::string& program_folder);
