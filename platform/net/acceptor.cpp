/*
 * Takes TCP connections from a listening socket and sorts each by two tests: whether the peer's
 * address lies in an allowed network, and whether the number of served connections is below the
 * limit. The allow list holds raw address bytes with prefix lengths, filled from text, from the
 * machine's own interfaces or directly, and is moved into the acceptor at construction. Several
 * threads may wait in Next at once; they share the stop flag, the wake descriptor, the connection
 * count and the lock that guards the listening handle. Each Accepted result raises the count until
 * EndConnection lowers it. Stop ends every waiting Next for good.
 */
#include "platform/net/acceptor.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The prefix length of a netmask (its leading one bits).
unsigned PrefixOf(const unsigned char* mask, std::size_t size)
{
    unsigned bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char b = mask[i];
        while (b & 0x80) {
            ++bits;
            b = static_cast<unsigned char>(b << 1);
        }
        if (mask[i] != 0xFF)
            break;
    }
    return bits;
}

// Compares the first bits of two raw addresses; an IPv4 address never matches an IPv6 network
// because their sizes differ. With 0 bits every address of the same size matches.
bool PrefixMatches(const std::string& a, const std::string& b, unsigned bits)
{
    if (a.size() != b.size() || bits > a.size() * 8)
        return false;
    const std::size_t whole = bits / 8;
    if (std::memcmp(a.data(), b.data(), whole) != 0)
        return false;
    const unsigned rest = bits % 8;
    // A prefix of whole bytes is settled by now; for a full-length one such as /32 there is no
    // further address byte to look at.
    if (rest == 0)
        return true;
    const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (static_cast<unsigned char>(a[whole]) & mask) == (static_cast<unsigned char>(b[whole]) & mask);
}

} // namespace

// --- PeerAllowList ------------------------------------------------------------

PeerAllowList PeerAllowList::LocalNetworks()
{
    PeerAllowList list;
    // Loopback is added first, so it is allowed even when the interfaces cannot be read. The
    // explicit length keeps the zero bytes that would otherwise end the string.
    list.AddNetwork(std::string("\x7f\0\0\0", 4), 8);
    list.AddNetwork(std::string(15, '\0') + '\x01', 128);
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return list;
    for (ifaddrs* i = all; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask)
            continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            const auto* m = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
            // The interface's full address goes in with its host bits set; they do no harm, as
            // matching looks at the prefix bits alone.
            list.AddNetwork(std::string(reinterpret_cast<const char*>(&a->sin_addr), 4),
                            PrefixOf(reinterpret_cast<const unsigned char*>(&m->sin_addr), 4));
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            const auto* m = reinterpret_cast<const sockaddr_in6*>(i->ifa_netmask);
            list.AddNetwork(std::string(reinterpret_cast<const char*>(a->sin6_addr.s6_addr), 16),
                            PrefixOf(m->sin6_addr.s6_addr, 16));
        }
    }
    ::freeifaddrs(all);
    return list;
}

// Splits the text at separators and sorts the entries into networks and unreadable ones, going on
// after a bad entry. Empty text gives no entries and counts as success.
bool PeerAllowList::ReadEntries(std::string_view text, std::vector<Network>& found, std::vector<std::string>& bad)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of(";, \t\r\n", pos);
        const std::string_view entry = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        // Adjacent separators, as in "a, b", leave empty pieces between them.
        if (entry.empty())
            continue;
        const std::size_t slash = entry.find('/');
        SocketAddress address;
        bool ok = SocketAddress::FromText(entry.substr(0, slash), 0, address);
        Network n;
        if (ok) {
            n.bytes = address.AddressBytes();
            // Without a slash the entry means one single host: 32 bits for IPv4, 128 for IPv6.
            n.prefix = static_cast<unsigned>(n.bytes.size() * 8);
            if (slash != std::string_view::npos) {
                const std::string_view digits = entry.substr(slash + 1);
                unsigned bits = 0;
                const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
                ok = !digits.empty() && ec == std::errc() && ptr == digits.data() + digits.size() &&
                     bits <= n.prefix;
                n.prefix = bits;
            }
        }
        if (ok)
            found.push_back(n);
        else
            bad.emplace_back(entry);
    }
    return bad.empty();
}

// All or nothing: one bad entry leaves the list as it was, and the first such entry is reported if
// the caller asked for it.
bool PeerAllowList::Parse(std::string_view text, std::string* bad_entry)
{
    std::vector<Network> found;
    std::vector<std::string> bad;
    if (!ReadEntries(text, found, bad)) {
        if (bad_entry)
            *bad_entry = bad.front();
        return false;
    }
    networks_.insert(networks_.end(), found.begin(), found.end());
    return true;
}

// Unlike Parse, keeps the good entries and hands back the bad ones.
std::vector<std::string> PeerAllowList::AddEntries(std::string_view text)
{
    std::vector<Network> found;
    std::vector<std::string> bad;
    ReadEntries(text, found, bad);
    networks_.insert(networks_.end(), found.begin(), found.end());
    return bad;
}

// Input of another size than 4 or 16 bytes, or with too long a prefix, is dropped silently. This
// keeps every stored prefix within its address.
void PeerAllowList::AddNetwork(const std::string& address_bytes, unsigned prefix_bits)
{
    if ((address_bytes.size() != 4 && address_bytes.size() != 16) || prefix_bits > address_bytes.size() * 8)
        return;
    networks_.push_back(Network{address_bytes, prefix_bits});
}

// An empty list allows nobody, and neither does a peer without address bytes.
bool PeerAllowList::Allows(const SocketAddress& peer) const
{
    const std::string bytes = peer.AddressBytes();
    if (bytes.empty())
        return false;
    for (const Network& n : networks_)
        if (PrefixMatches(bytes, n.bytes, n.prefix))
            return true;
    return false;
}

// --- TcpAcceptor --------------------------------------------------------------

TcpAcceptor::TcpAcceptor(Socket listening, PeerAllowList allowed, std::size_t max_connections)
    : listening_(std::move(listening)), allowed_(std::move(allowed)), max_connections_(max_connections)
{
    // If this fails, Next returns Stopped at once, since a wait could not be woken.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Accepting never blocks: the waiting is done by poll, which Stop can
    // wake; a connection that another thread took meanwhile is no error.
    if (listening_.Valid()) {
        const int flags = ::fcntl(listening_.Handle(), F_GETFL);
        if (flags >= 0)
            ::fcntl(listening_.Handle(), F_SETFL, flags | O_NONBLOCK);
    }
}

// No thread may still be in Next here, because it uses the wake descriptor and the lock.
TcpAcceptor::~TcpAcceptor()
{
    Stop();
    if (wake_fd_ >= 0)
        ::close(wake_fd_);
}

void TcpAcceptor::Stop()
{
    // The flag is set before the wake-up, so a thread that poll releases finds it at the loop's
    // head. Nothing reads the eventfd empty, so it stays readable and one write wakes all waiting
    // threads.
    stopped_.store(true);
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t rc = ::write(wake_fd_, &one, sizeof one);
    }
    // Under the lock no thread is inside accept, so the handle is never
    // used after it was closed (or by then stands for another file).
    std::lock_guard<std::mutex> hold(close_lock_);
    listening_.Close();
}

// To be called once for each Accepted result, not for Refused or Busy, which were not counted. A
// failed exchange reloads the count, and the test for zero keeps it from wrapping round.
void TcpAcceptor::EndConnection()
{
    std::size_t now = active_.load();
    while (now > 0 && !active_.compare_exchange_weak(now, now - 1)) {
    }
}

TcpAcceptor::Result TcpAcceptor::Next(Socket& client, SocketAddress& peer)
{
    for (;;) {
        int fd;
        {
            // The lock is released before poll, which may wait without end; held across it, it
            // would block Stop.
            std::lock_guard<std::mutex> hold(close_lock_);
            if (stopped_.load() || !listening_.Valid() || wake_fd_ < 0)
                return Result::Stopped;
            fd = listening_.Handle();
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int rc = ::poll(p, 2, -1);
        if (rc < 0 && errno != EINTR)
            return Result::Stopped;
        if (rc <= 0 || (p[1].revents & POLLIN))
            continue; // the loop's head sees a stop

        SocketAddress from;
        socklen_t len = sizeof(sockaddr_storage);
        int accepted;
        {
            std::lock_guard<std::mutex> hold(close_lock_);
            if (stopped_.load() || !listening_.Valid())
                return Result::Stopped;
            // The handle is read afresh under the lock, as Stop may have closed it during poll.
            // The accepted socket does not inherit O_NONBLOCK on Linux, so it is a blocking one.
            accepted = ::accept4(listening_.Handle(), static_cast<sockaddr*>(from.Raw()), &len, SOCK_CLOEXEC);
        }
        if (accepted < 0) {
            // Another thread took it, or the peer gave up before it was
            // taken: wait for the next one. Anything else ends the loop.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
                errno == EPROTO || errno == EPERM)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors for now: let the served connections end.
                ::poll(nullptr, 0, 100);
                continue;
            }
            return Result::Stopped;
        }
        from.SetRawLength(len);
        // Set before the tests, so the caller also learns the address of a refused or surplus
        // peer.
        peer = from;
        Socket connection(accepted);
        if (!allowed_.Allows(from))
            return Result::Refused; // connection closes here
        // Handed over before the limit is tested: on Busy the caller holds the open connection,
        // which is not counted.
        client = std::move(connection);
        if (max_connections_ != 0) {
            std::size_t now = active_.load();
            do {
                if (now >= max_connections_)
                    return Result::Busy;
            } while (!active_.compare_exchange_weak(now, now + 1));
        } else {
            // A limit of 0 means none, yet the connection is counted so that EndConnection stays
            // balanced.
            active_.fetch_add(1);
        }
        return Result::Accepted;
    }
}

} // namespace platform
