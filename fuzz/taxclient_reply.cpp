// The spooler client library as its callers load it, answered by a
// loopback spooler whose reply is the input: whatever the spooler sends,
// a request ends with a result of the protocol, the caller's buffer gets
// the reply's data and nothing beyond its size, a reply file holds exactly
// the data, and the split form cuts at the first ";".
//
// Input: one byte that picks the call (bits 0-1: buffer, file, split form,
// UTF-16 form; bits 2-7 the buffer's size: 1 and 17-byte steps), then the
// spooler's reply (8-byte header, then its data).
#include "platform/net/acceptor.h"
#include "platform/net/socket.h"
#include "platform/proc/library.h"
#include "taxclient/ztaxapi.h"

#include "fuzz_util.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Client {
    platform::Library lib;
    ztax_maicomm4_fn maicomm4sc = nullptr;
    ztax_maicomm5_fn maicomm5 = nullptr;
    ztax_maicomm4W_fn maicomm4W = nullptr;
};
Client* client = nullptr;
std::unique_ptr<platform::TcpAcceptor> acceptor;
std::string host;

std::int32_t Be32(const std::string& s, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                                     static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
}

// The spooler's side of one request: reads the header and the one-byte
// payload, sends the reply and closes.
void Answer(const std::string& reply)
{
    platform::Socket c;
    platform::SocketAddress peer;
    if (acceptor->Next(c, peer) != platform::TcpAcceptor::Result::Accepted)
        return;
    std::size_t have = 0;
    char buffer[65];
    while (have < sizeof buffer) {
        platform::DWORD error = 0;
        const long n = c.Receive(buffer, sizeof buffer - have, 10000, error);
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    c.SendAll(reply.data(), reply.size(), 10000);
    c.Close();
    acceptor->EndConnection();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The library fixes its log folder under ORVIK_ROOT when it is loaded.
    fuzzutil::Scratch();
    client = new Client;
    if (client->lib.Load(ZTAXAPI_PATH) != 0) {
        std::fprintf(stderr, "cannot load %s: %s\n", ZTAXAPI_PATH, client->lib.LoadError().c_str());
        std::abort();
    }
    client->maicomm4sc = client->lib.GetProc<ztax_maicomm4_fn>("maicomm4sc");
    client->maicomm5 = client->lib.GetProc<ztax_maicomm5_fn>("_maicomm5");
    client->maicomm4W = client->lib.GetProc<ztax_maicomm4W_fn>("_maicomm4W");

    platform::SocketAddress at, bound;
    platform::SocketAddress::FromText("127.0.0.1", 0, at);
    platform::Socket listening;
    if (listening.Create(platform::AddressFamily::IPv4) != 0 || listening.Bind(at) != 0 || listening.Listen(5) != 0 ||
        listening.LocalAddress(bound) != 0)
        std::abort();
    host = "127.0.0.1:" + std::to_string(bound.Port());
    acceptor = std::make_unique<platform::TcpAcceptor>(std::move(listening), platform::PeerAllowList::LocalNetworks(),
                                                       0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned mode = data[0] & 3;
    const int capacity = (data[0] >> 2) * 17 + 1;
    const std::string reply = fuzzutil::Bytes(data + 1, size - 1);
    const bool whole_header = reply.size() >= 8;
    const std::int32_t status = whole_header ? Be32(reply, 0) : 0;
    const std::int32_t length = whole_header ? Be32(reply, 4) : 0;
    const std::string body = whole_header ? reply.substr(8) : std::string();

    std::thread spooler(Answer, reply);
    std::vector<char> out(static_cast<std::size_t>(capacity) + 1, '\0');
    std::vector<char> dst(out.size(), '\0');
    const std::string file = fuzzutil::Path("reply.bin");
    std::remove(file.c_str());
    int outlen = mode == 1 ? 0 : capacity;
    int rc = 0;
    switch (mode) {
    case 0: rc = client->maicomm4sc(1, 2, "Q", host.c_str(), "b", 1, out.data(), &outlen, 5, 1041); break;
    case 1: rc = client->maicomm4sc(1, 2, "Q", host.c_str(), "b", 1, const_cast<char*>(file.c_str()), &outlen, 5, 1041); break;
    case 2: rc = client->maicomm5(1, 2, "Q", host.c_str(), "b", 1, out.data(), &outlen, dst.data(), 5, 1041); break;
    default: {
        const std::u16string whost(host.begin(), host.end());
        std::vector<char16_t> wide(out.size(), u'\0');
        rc = client->maicomm4W(1, 2, u"Q", whost.c_str(), u"b", 1, wide.data(), &outlen, 5, 1041);
        fuzzutil::Check(rc != 0 || (outlen >= 0 && outlen <= capacity), "the UTF-16 reply fits the buffer");
        break;
    }
    }
    spooler.join();

    if (!whole_header) {
        fuzzutil::Check(rc == ZTAX_ERR_HEADER, "a reply without its whole header");
        return 0;
    }
    if (status != 0) {
        fuzzutil::Check(rc == status, "the spooler's status is the result");
        return 0;
    }
    if (length < 0) {
        fuzzutil::Check(rc == ZTAX_ERR_HEADER, "a negative length is no header");
        return 0;
    }
    // A reply file takes at most the configured reply length (by default
    // 256 MiB).
    if ((mode != 1 && length > capacity) || (mode == 1 && length > 256 * 1024 * 1024)) {
        fuzzutil::Check(rc == ZTAX_ERR_TOO_LONG, "a reply longer than the buffer or the limit");
        return 0;
    }
    if (static_cast<std::size_t>(length) > body.size()) {
        fuzzutil::Check(rc == ZTAX_ERR_SHORT, "a reply that ends early");
        return 0;
    }
    const std::string want = body.substr(0, static_cast<std::size_t>(length));
    switch (mode) {
    case 0:
        fuzzutil::Check(rc == 0 && outlen == length, "the reply's length");
        fuzzutil::Check(std::string(out.data(), want.size()) == want, "the reply's data");
        fuzzutil::Check(out[static_cast<std::size_t>(capacity)] == '\0', "nothing beyond the buffer");
        break;
    case 1:
        fuzzutil::Check(rc == 0 && outlen == length, "the reply file's length");
        fuzzutil::Check(fuzzutil::ReadFile(file) == want, "the reply file holds the data");
        break;
    case 2:
        if (want.find(';') == std::string::npos) {
            fuzzutil::Check(rc == ZTAX_NO_SEPARATOR, "no separator");
        } else {
            const std::size_t semicolon = want.find(';');
            fuzzutil::Check(rc == 0, "a reply with a separator");
            fuzzutil::Check(std::string(dst.data()) == want.substr(0, semicolon).c_str(), "the part before it");
            fuzzutil::Check(outlen == static_cast<int>(want.size() - semicolon - 1) &&
                                std::string(out.data(), static_cast<std::size_t>(outlen)) == want.substr(semicolon + 1),
                            "the part after it");
        }
        break;
    default:
        break;
    }
    return 0;
}
