// The machine's folders. ORVIK_ROOT (default /var/lib/orvik) roots what a
// Windows machine keeps in the registry files, the common application data
// folder and the object namespace; tests point it at a folder of their own.
//
// Every folder is returned as code page 1253 text without a trailing "/",
// read from the environment at each call. The running program's own path and
// folder are GetProgramPath/GetProgramFolder (platform/sysinfo.h).
#pragma once

#include <string>

namespace platform {

// $ORVIK_ROOT, or /var/lib/orvik when it is unset or empty.
std::string OrvikRoot();
// The registry hives: $ORVIK_ROOT/registry.
std::string RegistryFolder();
// The common application data folder (CSIDL_COMMON_APPDATA): $ORVIK_ROOT/data.
std::string CommonAppDataFolder();
// Named objects (mutexes, events, window properties): $ORVIK_ROOT/run.
std::string RuntimeFolder();
// The temporary folder: $TMPDIR, or /tmp when it is unset or empty.
std::string TempFolder();

} // namespace platform
