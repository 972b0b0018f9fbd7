// The port monitor's settings key, HKEY_LOCAL_MACHINE "SOFTWARE\Tesk
// Marlov\Tesk Spooler", and its three values: "FirstTempDir" (the
// monitor's spool folder), "PortCommand" (the command it runs for each
// job) and "DebugLevel" (its trace level). The control program writes
// "PortCommand" when it installs the print capture; the port monitor
// installer edits all three.
#pragma once

#include "platform/base/winerror.h"

#include <cstdint>
#include <optional>
#include <string>

// The key, from the root of HKEY_LOCAL_MACHINE.
extern const char* const kPortMonitorKey;

struct cPORTMONSETTINGS {
    std::string FirstTempDir;
    std::string PortCommand;
    // Empty when "DebugLevel" is missing or not an integer.
    std::optional<std::int32_t> DebugLevel;
};

// Reads the key; a missing text value reads as empty. False, with nothing
// read, when the key cannot be opened.
bool LoadPortMonitorSettings(cPORTMONSETTINGS& settings);

// Writes the three values, making the key when it is missing; a missing
// DebugLevel is written as 0. 0 when all three were written;
// ERROR_ACCESS_DENIED (5) for a user who may not write the machine store
// (nothing is written then); otherwise the error of the failed step.
platform::DWORD SavePortMonitorSettings(const cPORTMONSETTINGS& settings);

// Writes "PortCommand" alone, making the key when it is missing; errors as
// SavePortMonitorSettings.
platform::DWORD WritePortCommand(const std::string& command);

// "PortCommand" as stored at one moment, for RestorePortCommand.
struct cPORTCOMMANDSTATE {
    bool KeyExisted = false;
    bool ValueExisted = false;
    platform::DWORD Type = 0;
    std::string Data; // as the store gives it
};
cPORTCOMMANDSTATE SavedPortCommand();
// Puts "PortCommand" back as it was: its type and data, or no value (and
// no key, when the key was made since and holds nothing else). 0 or the
// Windows error.
platform::DWORD RestorePortCommand(const cPORTCOMMANDSTATE& state);

// The command for a machine address: "orviktcpw.exe ", the address, then
// " \"-i%2\" -d \"%1\"" (the monitor fills in %1 and %2).
std::string MakePortCommand(const std::string& address);

// A debug level typed by the operator: its integer value, 0 when the text
// is not an integer.
std::int32_t DebugLevelOf(const std::string& text);
