// This machine's host name and the IPv4 addresses it resolves to, as the
// control program shows them (network information) and writes them (the
// port monitor's sender command).
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <vector>

// gethostname: 0 with the name; a socket error number otherwise.
platform::DWORD GetLocalHostName(std::string& name);

// The operator's text for a failed host name query: 10014 "WSAEFAULT
// error", 10036 "A blocking call is in progress", 10050 "The network
// subsystem has failed", 10093 "Socket subsystem not initialized", any
// other "Unknown socket error " and the number.
std::string HostNameErrorText(platform::DWORD error);

// The IPv4 addresses of the name in the resolver's order, each as its four
// bytes in decimal joined by "."; empty when the name does not resolve
// (error, when given, gets the resolver's error number).
std::vector<std::string> HostIPv4Addresses(const std::string& name, platform::DWORD* error = nullptr);
