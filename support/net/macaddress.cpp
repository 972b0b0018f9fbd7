/*
 * Turns the system's adapter list into pairs of address and description, leaving out what is not
 * Ethernet or is described as virtual or loopback. Both constructors end in Read, which either
 * fills adapters and sets valid, or leaves adapters empty with the reason in error.
 */
#include "support/net/macaddress.h"

#include "platform/base/text.h"

#include <cstdio>

namespace {

bool HasWord(const std::string& description, const char* word)
{
    // Both sides are upper-cased, so case does not matter. It is a substring test: "Nonvirtual"
    // would match "Virtual" too.
    return platform::AnsiUpperCase(description).find(platform::AnsiUpperCase(word)) !=
           std::string::npos;
}

std::string AddressText(const std::string& bytes)
{
    std::string text;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += '-';
        // The cast stops a byte such as 9C from being sign-extended and printed as FFFFFF9C.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(bytes[i]));
        text += buf;
    }
    return text;
}

} // namespace

cMACADDRESS::cMACADDRESS()
{
    std::vector<platform::AdapterInfo> list;
    platform::DWORD result = platform::GetAdaptersInfo(list);
    Read(result, list);
}

cMACADDRESS::cMACADDRESS(platform::DWORD read_result,
                         const std::vector<platform::AdapterInfo>& list)
{
    Read(read_result, list);
}

void cMACADDRESS::Read(platform::DWORD read_result, const std::vector<platform::AdapterInfo>& list)
{
    adapters.clear();
    valid = false;
    if (read_result == platform::ERROR_NO_DATA) {
        error = "Can not get info about NIC";
        return;
    }
    if (read_result != platform::ERROR_SUCCESS) {
        error = "GetAdaptersInfo() error " + std::to_string(read_result);
        return;
    }
    for (const auto& a : list) {
        if (a.Type != platform::MIB_IF_TYPE_ETHERNET || HasWord(a.Description, "Virtual") ||
            HasWord(a.Description, "Loopback"))
            continue;
        adapters.push_back({AddressText(a.Address), a.Description});
    }
    // A successful read is valid even when the filter left no adapter.
    valid = true;
}
