// A printer's port list, "LPT2:,VPRT1:,FILE:", and the print capture's
// port in it. On CUPS a queue has one device, the URI its jobs go to; the
// capture backend's URIs stand for the capture port, so that the rule
// that moves printers off the port serves queues as it served printers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The port the print capture adds.
extern const char* const kPortName; // "VPRT1:"
// The port a printer goes to when it had no other: "LPT1:".
extern const char* const kFallbackPort;

// The list split at ",": blanks before an item are skipped, and an item in
// double quotes is kept whole (commas and blanks included, quotes taken
// off).
std::vector<std::string> SplitPortList(std::string_view list);
// The items joined with ","; an item holding a blank, a comma or a quote is
// written in double quotes.
std::string JoinPortList(const std::vector<std::string>& ports);

// Takes the port (compared without regard to case, the whole name) out of
// the list. True, with the remaining ports joined (kFallbackPort when none
// remain), when the list held it; false, with remaining untouched, when it
// did not.
bool RemovePortFromList(std::string_view list, std::string_view port, std::string& remaining);

// The port a queue's device URI stands for: a capture URI
// ("orviktcpw://...") is kPortName, the first parallel port
// ("parallel:/dev/lp0") kFallbackPort; any other URI stands for itself.
std::string PortOfDevice(const std::string& uri);
// The device URI of a port: the reverse of PortOfDevice.
std::string DeviceOfPort(const std::string& port);
