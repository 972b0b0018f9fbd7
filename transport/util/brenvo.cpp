/*
 * Sends one fixed command to a service on this machine and reads no reply. BrenvoPort takes the
 * port from the registry, falling back to a default, and BrenvoFunc tries the addresses of
 * localhost in turn until one connects. The caller gets no result: failures end up in the
 * library's log. The call blocks, and with the limits below that can last many minutes.
 */
#include "transport/util/brenvo.h"

#include "transport/util/split.h"
#include "transport/util/translog.h"

#include "platform/net/socket.h"
#include "platform/registry/registry.h"

#include <vector>

namespace encdec {

namespace {

constexpr int DEFAULT_SERVICE_PORT = 24000;
// Connecting waits 100 ms at a time, at most 9001 times.
constexpr platform::DWORD CONNECT_LIMIT_MS = 9001 * 100;
constexpr platform::DWORD WRITE_LIMIT_MS = 900000;

} // namespace

int BrenvoPort(const std::string& product_key)
{
    try {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly("SOFTWARE\\Tesk Marlov\\" + product_key))
            return DEFAULT_SERVICE_PORT;
        std::int64_t port = 0;
        // Keeps the result within 1 to 65535, so the later cast to 16 bits loses nothing; "70000"
        // gives 24000.
        if (!ReadDecimal(reg.ReadString("SVPORT"), port) || port <= 0 || port > 65535)
            return DEFAULT_SERVICE_PORT;
        return static_cast<int>(port);
    } catch (const std::exception&) {
        return DEFAULT_SERVICE_PORT;
    }
}

void BrenvoFunc(const std::string& product_key)
{
    const int port = BrenvoPort(product_key);
    std::vector<platform::SocketAddress> addresses;
    platform::DWORD error = platform::ResolveHost("localhost", platform::AddressFamily::Unspecified, addresses);
    platform::Socket socket;
    if (error == 0) {
        // Stands as the error when the address list is empty; otherwise the last address tried
        // decides it.
        error = platform::WSAETIMEDOUT;
        for (auto& address : addresses) {
            address.SetPort(static_cast<std::uint16_t>(port));
            if ((error = socket.Create(address.Family())) != 0)
                continue;
            if ((error = socket.Connect(address, CONNECT_LIMIT_MS)) == 0)
                break;
            socket.Close();
        }
    }
    if (error != 0 || !socket.Valid()) {
        LogLibraryError("Open", "connection to localhost:" + std::to_string(port) + " failed, error " +
                                    std::to_string(error) + " FAIL");
        return;
    }
    static const char command[12] = {'3', 0, 'l', 'o', 'c', 'a', 'l', 'h', 'o', 's', 't', 0};
    std::size_t sent = 0;
    error = socket.SendAll(command, sizeof command, WRITE_LIMIT_MS, &sent);
    // The count separates the two captions: an error with 0 bytes out is "Write-b", while 5 of 12
    // bytes is "Write-a".
    if (error != 0 && sent == 0)
        LogLibraryError("Write-b", "FAIL");
    else if (sent < sizeof command)
        LogLibraryError("Write-a", "FAIL");
    socket.Close();
}

} // namespace encdec
