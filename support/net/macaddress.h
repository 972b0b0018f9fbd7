// cMACADDRESS: the machine's physical Ethernet adapters with their hardware
// addresses, read once when the object is made. The control program warns
// with Error when the list cannot be read and shows each adapter's
// description and address in its information window.
#pragma once

#include "platform/net/netadapter.h"

#include <string>
#include <vector>

struct cMACNIX {
    std::string address;     // "00-1A-2B-3C-4D-5E"
    std::string description;
};

class cMACADDRESS {
public:
    // Reads the machine's adapter list; never fails (see IsValid and error).
    cMACADDRESS();
    // Takes an adapter list read elsewhere with the result of its reading.
    cMACADDRESS(platform::DWORD read_result, const std::vector<platform::AdapterInfo>& list);

    bool IsValid() const { return valid; }

    std::string error;
    std::vector<cMACNIX> adapters;
    bool valid = false;

private:
    void Read(platform::DWORD read_result, const std::vector<platform::AdapterInfo>& list);
};
