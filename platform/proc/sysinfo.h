// Probes of the running process and its surroundings. Paths and names are
// returned as code page 1253 text, as the rest of the system keeps them.
#pragma once

#include "platform/base/winerror.h"

#include <cstdint>
#include <string>

namespace platform {

DWORD GetCurrentProcessId();

// The id of the parent process: the one that started this process or, once
// that has ended, the one that adopted it (init or a subreaper). Returns 0.
DWORD GetParentPid(DWORD& pid);

// The full path of the program file that process pid runs. Returns 0, or
// ERROR_INVALID_PARAMETER when there is no such process, ERROR_ACCESS_DENIED
// when it belongs to someone else, another Windows error otherwise; path is
// left unchanged on failure.
DWORD GetProcessProgramPath(DWORD pid, std::string& path);

// The id of the parent of process pid (0 for a process that has none, such
// as init). Returns 0, or ERROR_INVALID_PARAMETER when there is no such
// process.
DWORD GetProcessParentId(DWORD pid, DWORD& parent);

// The file name (no folder) of the program that process pid runs: from its
// program file where this process may read that (see
// GetProcessProgramPath), else the name the kernel keeps for every process,
// which anyone may read but which holds only the first 15 bytes. Returns
// 0, or ERROR_INVALID_PARAMETER when there is no such process; name is left
// unchanged on failure.
DWORD GetProcessImageName(DWORD pid, std::string& name);

// The logon name of the account with the user id; empty when unknown.
std::string GetAccountName(DWORD uid);

// This process's resident memory (its working set), in bytes.
DWORD GetWorkingSetSize(std::uint64_t& bytes);

// The logon name of the user the process runs as; empty when unknown.
std::string GetUserLogonName();

// The running program's full path and its folder (no trailing "/").
std::string GetProgramPath();
std::string GetProgramFolder();

// This machine's name as Windows gives it to programs: the host name up
// to its first ".", in upper case, at most 15 characters; empty when
// unknown.
std::string GetComputerName();

// The processor architecture the running kernel reports ("x86_64",
// "aarch64" ...); empty when unknown.
std::string GetMachineType();

} // namespace platform
