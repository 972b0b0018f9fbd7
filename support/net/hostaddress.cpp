/*
 * Asks the system for this machine's host name, puts a failed query into words, and resolves a
 * name to dotted IPv4 texts. A name from GetLocalHostName can be handed on to HostIPv4Addresses,
 * while an error number from it goes to HostNameErrorText. The functions share no state.
 */
#include "support/net/hostaddress.h"

#include "platform/net/socket.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

platform::DWORD GetLocalHostName(std::string& name)
{
    name.clear();
    // The zeroed last byte is never offered to gethostname, so the text ends in a NUL even when
    // the system fills all the rest.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return errno == ENAMETOOLONG ? platform::WSAEFAULT : platform::WSAENETDOWN;
    name = buffer;
    return platform::ERROR_SUCCESS;
}

std::string HostNameErrorText(platform::DWORD error)
{
    switch (error) {
    case platform::WSAEFAULT:
        return "WSAEFAULT error";
    case platform::WSAEINPROGRESS:
        return "A blocking call is in progress";
    case platform::WSAENETDOWN:
        return "The network subsystem has failed";
    case 10093: // WSANOTINITIALISED
        return "Socket subsystem not initialized";
    default:
        return "Unknown socket error " + std::to_string(error);
    }
}

std::vector<std::string> HostIPv4Addresses(const std::string& name, platform::DWORD* error)
{
    std::vector<std::string> texts;
    std::vector<platform::SocketAddress> addresses;
    const platform::DWORD result = platform::ResolveHost(name, platform::AddressFamily::IPv4, addresses);
    if (error)
        *error = result;
    if (result != 0)
        return texts;
    for (const platform::SocketAddress& address : addresses) {
        const std::string bytes = address.AddressBytes();
        if (bytes.size() != 4)
            continue;
        std::string text;
        for (std::size_t i = 0; i < 4; ++i)
            text += (i ? "." : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
        // The resolver may list one address once per socket type.
        bool seen = false;
        for (const std::string& t : texts)
            seen = seen || t == text;
        if (!seen)
            texts.push_back(text);
    }
    return texts;
}
