// Commands of the maker's IP-to-hardware binding tool (gathlo.exe, part of
// its service manager installation): get, add, delete or clear the binding
// of a client's network or hardware address on a gateway server. The
// library finds the tool, builds its arguments from a database row (table
// IAPIG) or from direct values, runs it within a time limit, and reads the
// "Return code" line of the result file the tool writes.
//
// The tool runs from an absolute path only (never looked up in PATH), with
// each value one argument (no shell), and gets the gateway password on its
// standard input ("/password -" on its command line), so that no process
// listing or log shows it.
#pragma once

#include <string>
#include <vector>

namespace platform {
class TADOConnection;
}

namespace encdec {

enum TIP2HWCommand { ip2hwGet = 0, ip2hwAdd = 1, ip2hwDel = 2, ip2hwClear = 3 };
// 1: the address is a hardware (MAC) address; anything else: a network
// address, optionally followed by ":" and a port.
using TIP2HWIpOrMac = int;

// Result codes besides the tool's own.
enum : int {
    IP2HW_NOTHING_TO_DO = 0,
    IP2HW_FAILED = 10,
};

inline constexpr const char* IP2HW_KEY = "SOFTWARE\\Tesk Marlov\\Velmar Quarn Service Manager";

// The tool's full path: the key's "FullPath" value with a "/" added when it
// lacks one, then "gathlo.exe"; just "gathlo.exe" when the key or value is
// missing.
std::string GetIP2HW();

// Reads the row of IAPIG for the machine (this computer's name when empty)
// and the gateway key, and runs the direct form with its server (IPDNS,
// with ":" and PORT when PORT is not 0), ADMINID and ADMINPASS. 0 for an
// empty gateway key; 10 when the row is missing, switched off (ACTIVE 0) or
// cannot be read.
int ExecIP2HW(TIP2HWCommand command, TIP2HWIpOrMac kind, const std::string& address,
              platform::TADOConnection* connection, const std::string& gateway_key, const std::string& result_file,
              const std::string& machine);
// Runs the tool: 0 for an empty server address; 10 when it cannot run (no
// absolute path, cannot start, time limit passed) or its result is
// unreadable; else the tool's return code. Without a result file name a
// temporary one is used and deleted.
int ExecIP2HW(TIP2HWCommand command, TIP2HWIpOrMac kind, const std::string& address,
              const std::string& server_address, const std::string& user, const std::string& password,
              const std::string& result_file);
// The arguments the direct form gives the tool (after the tool's path),
// without running it.
std::vector<std::string> IP2HWArguments(TIP2HWCommand command, TIP2HWIpOrMac kind, const std::string& address,
                                        const std::string& server_address, const std::string& user,
                                        const std::string& result_file);
// The "Return code" value of a result file (key compared without case);
// 10 when the file cannot be read, has no such line, or its value is no
// number.
int RetIP2HW(const std::string& result_file);

} // namespace encdec
