/*
 * Exercises sockets, peer lists and the acceptor over real loopback connections, with both ends in
 * one process. Listener binds to port 0 and hands back the address the system chose, ConnectTo
 * dials it, and TcpAcceptor takes over the listening socket and sorts arriving peers into
 * accepted, refused or busy. The system completes a handshake into the listen backlog, so a client
 * can connect before Next is called and one thread can often play both ends. A second thread comes
 * in where one side has to act while the other waits. Failures are compared as Winsock numbers,
 * with 0 for success.
 */
#include "platform/net/acceptor.h"
#include "platform/net/socket.h"
#include "platform/proc/sync.h"
#include "platform/tests/loopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// A listening socket on a free loopback port of the family.
Socket Listener(const char* address, SocketAddress& bound, int backlog = 5)
{
    Socket s;
    SocketAddress at;
    // EXPECT and not ASSERT, here and in ConnectTo: ASSERT returns without a value, so it does not
    // compile in a function that returns a Socket.
    EXPECT_TRUE(SocketAddress::FromText(address, 0, at));
    EXPECT_EQ(s.Create(at.Family()), 0u);
    EXPECT_EQ(s.Bind(at), 0u);
    EXPECT_EQ(s.Listen(backlog), 0u);
    // Port 0 was asked for, so the real port can be read only after the bind.
    EXPECT_EQ(s.LocalAddress(bound), 0u);
    return s;
}

Socket ConnectTo(const SocketAddress& to, const char* from = nullptr)
{
    Socket c;
    EXPECT_EQ(c.Create(to.Family()), 0u);
    if (from) {
        SocketAddress local;
        EXPECT_TRUE(SocketAddress::FromText(from, 0, local));
        EXPECT_EQ(c.Bind(local), 0u);
    }
    EXPECT_EQ(c.Connect(to, 5000), 0u);
    return c;
}

} // namespace

TEST(Socket, ExchangesBytesOverIpv4AndIpv6)
{
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        SocketAddress bound;
        Socket listening = Listener(address, bound);
        // The listening socket moves into the acceptor. A cap of 0 does not shut peers out: the
        // one below is accepted.
        TcpAcceptor acceptor(std::move(listening), PeerAllowList::LocalNetworks(), 0);
        Socket client = ConnectTo(bound);

        Socket served;
        SocketAddress peer;
        ASSERT_EQ(acceptor.Next(served, peer), TcpAcceptor::Result::Accepted);
        EXPECT_EQ(peer.HostText(), address);
        EXPECT_EQ(acceptor.Active(), 1u);

        const std::string big(300000, 'q');
        // The send runs on its own thread while this one empties the buffers. On a single thread,
        // a send that filled them would wait for a reader that never gets its turn.
        std::thread writer([&] { EXPECT_EQ(client.SendAll(big.data(), big.size(), 10000), 0u); });
        std::string got;
        char buf[4096];
        DWORD error = 0;
        // TCP keeps no message borders, and a receive brings at most 4096 bytes, so the 300000
        // bytes take at least 74 rounds.
        while (got.size() < big.size()) {
            const long n = served.Receive(buf, sizeof buf, 10000, error);
            ASSERT_GT(n, 0) << error;
            got.append(buf, static_cast<std::size_t>(n));
        }
        writer.join();
        EXPECT_EQ(got, big);

        // A look at queued data leaves it there.
        ASSERT_EQ(served.SendAll("abc", 3, 1000), 0u);
        // The last argument, true, makes this a look only, so the next call gets the same three
        // bytes again.
        EXPECT_EQ(client.Receive(buf, sizeof buf, 5000, error, true), 3);
        EXPECT_EQ(client.Receive(buf, sizeof buf, 5000, error), 3);
        EXPECT_EQ(std::string(buf, 3), "abc");

        // The peer's orderly close reads as 0.
        served.Close();
        EXPECT_EQ(client.Receive(buf, sizeof buf, 5000, error), 0);
        // An accepted connection has to be given back with this call, which takes the count from 1
        // to 0.
        acceptor.EndConnection();
        EXPECT_EQ(acceptor.Active(), 0u);
    }
}

TEST(Socket, TimeLimitsAndRefusalsCarryWinsockNumbers)
{
    SocketAddress bound;
    Socket listening = Listener("127.0.0.1", bound);
    Socket client = ConnectTo(bound);
    char buf[16];
    DWORD error = 0;
    // Nothing comes: the limit runs out.
    EXPECT_EQ(client.Receive(buf, sizeof buf, 200, error), -1);
    EXPECT_EQ(error, WSAETIMEDOUT);
    // A limit of 0 does not wait at all, and is told apart from a limit that ran out:
    // WSAEWOULDBLOCK instead of WSAETIMEDOUT.
    EXPECT_EQ(client.Receive(buf, sizeof buf, 0, error), -1);
    EXPECT_EQ(error, WSAEWOULDBLOCK);
    EXPECT_EQ(client.WaitReadable(100), WSAETIMEDOUT);

    // A port nobody listens on refuses.
    SocketAddress closed = bound;
    listening.Close();
    Socket refused;
    ASSERT_EQ(refused.Create(AddressFamily::IPv4), 0u);
    EXPECT_EQ(refused.Connect(closed, 5000), WSAECONNREFUSED);

    SocketAddress unused;
    // FromText takes numeric addresses only; names are the business of ResolveHost.
    EXPECT_FALSE(SocketAddress::FromText("no.such.host", 1, unused));
    std::vector<SocketAddress> found;
    // The top-level name .invalid is reserved and never registered, so the lookup has to fail.
    EXPECT_EQ(ResolveHost("no-such-host.invalid", AddressFamily::IPv4, found), WSAHOST_NOT_FOUND);
    ASSERT_EQ(ResolveHost("127.0.0.1", AddressFamily::IPv4, found), 0u);
    EXPECT_EQ(found.front().HostText(), "127.0.0.1");
}

TEST(Socket, SendStopsAtItsLimitWhenThePeerReadsNothing)
{
    SocketAddress bound;
    Socket listening = Listener("127.0.0.1", bound);
    Socket client = ConnectTo(bound);
    // Far more than the socket buffers of both ends hold.
    const std::string flood(64 * 1024 * 1024, 'x');
    std::size_t sent = 0;
    EXPECT_EQ(client.SendAll(flood.data(), flood.size(), 500, &sent), WSAETIMEDOUT);
    // Some of the 67108864 bytes went into the buffers before the peer's silence stopped the rest;
    // sent tells the caller how far it got.
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, flood.size());
}

TEST(Socket, ConnectStopsAtItsLimit)
{
    // The peer lets handshakes go unanswered, as an unreachable host does.
    SilentLoopbackPeer silent;
    ASSERT_TRUE(silent.Ready());
    Socket s;
    ASSERT_EQ(s.Create(AddressFamily::IPv4), 0u);
    EXPECT_EQ(s.Connect(silent.Address(), 300), WSAETIMEDOUT);
}

TEST(Socket, ConnectEndsWhenAskedToStop)
{
    SilentLoopbackPeer silent;
    ASSERT_TRUE(silent.Ready());
    Socket s;
    ASSERT_EQ(s.Create(AddressFamily::IPv4), 0u);
    int asked = 0;
    // Asked between slices: the third time it says stop, long before the
    // limit of a minute.
    EXPECT_EQ(s.Connect(silent.Address(), 60000, [&] { return ++asked == 3; }), WSAEINTR);
    // The answers were no, no, yes. A count of exactly 3 also shows that nothing is asked again
    // after the yes.
    EXPECT_EQ(asked, 3);
}

// A thread or program asked to stop while a receive or a send waits on a
// peer that does not answer ends the step within a slice, with WSAEINTR.
TEST(Socket, AStopRequestEndsTheWaitOfAReceiveOrASend)
{
    SocketAddress bound;
    Socket listening = Listener("127.0.0.1", bound);
    Socket client = ConnectTo(bound);
    // Atomic, because the late thread sets it while this one reads it through stop.
    std::atomic<bool> stopping{false};
    const StopRequest stop = [&] { return stopping.load(); };
    char buf[16];
    DWORD error = 0;
    EXPECT_EQ(client.Receive(buf, sizeof buf, 300, error, false, stop), -1);
    EXPECT_EQ(error, WSAETIMEDOUT) << "without a request the limit runs out";

    std::thread late([&] {
        // Gives the receive time to be waiting already when the request comes. Its own limit is
        // ten minutes, so only the request can end it soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopping = true;
    });
    EXPECT_EQ(client.Receive(buf, sizeof buf, 600000, error, false, stop), -1);
    late.join();
    EXPECT_EQ(error, WSAEINTR);
    // A send that waits for a peer that reads nothing ends alike.
    const std::string flood(64 * 1024 * 1024, 'x');
    std::size_t sent = 0;
    // The flag is still set from above, so the send may stop at its first question; that is why no
    // least number of sent bytes is expected.
    EXPECT_EQ(client.SendAll(flood.data(), flood.size(), 600000, &sent, stop), WSAEINTR);
    EXPECT_LT(sent, flood.size());
}

TEST(Socket, WinsockStartupReportsItsVersions)
{
    WSADATA data;
    // MAKEWORD puts its first argument in the low byte, so 2.0 reads 0x0002. wVersion is the
    // version granted, wHighVersion the highest on offer.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), data), 0u);
    EXPECT_EQ(data.wVersion, 0x0002);
    EXPECT_EQ(data.wHighVersion, 0x0202);
    EXPECT_FALSE(data.szDescription.empty());
    // A request above the highest version is granted the highest, 2.2, while one below the lowest,
    // 0.9, is turned down.
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 1), data), 0u);
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), data), WSAVERNOTSUPPORTED);

    Socket s;
    ASSERT_EQ(s.Create(AddressFamily::IPv4), 0u);
    DWORD size = 0;
    ASSERT_EQ(s.GetMaxMessageSize(size), 0u);
    EXPECT_EQ(size, 0xFFFFFFFFu);
}

TEST(PeerAllowList, AddressesAndNetworks)
{
    PeerAllowList list;
    // Semicolon, comma and blank all separate entries, alone or together.
    ASSERT_TRUE(list.Parse("192.0.2.0/24; 10.1.2.3, fd00::/8 ::1"));
    struct Case {
        const char* peer;
        bool allowed;
    } cases[] = {
        {"192.0.2.1", true},   {"192.0.2.255", true},       {"192.0.3.1", false},
        {"10.1.2.3", true},    {"10.1.2.4", false},         {"fd12::5", true},
        {"fe80::1", false},    {"::1", true},               {"::ffff:192.0.2.9", true},
        {"::ffff:10.9.9.9", false}, {"127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SocketAddress a;
        ASSERT_TRUE(SocketAddress::FromText(c.peer, 1, a)) << c.peer;
        EXPECT_EQ(list.Allows(a), c.allowed) << c.peer;
    }

    std::string bad;
    PeerAllowList strict;
    EXPECT_FALSE(strict.Parse("127.0.0.1;192.0.2.0/33", &bad));
    EXPECT_EQ(bad, "192.0.2.0/33");
    EXPECT_TRUE(strict.Empty()) << "nothing is added from a text with a bad entry";
    EXPECT_FALSE(strict.Parse("localhost", &bad));
    // A slash with no length behind it is an error, not a prefix of 0 or 32.
    EXPECT_FALSE(strict.Parse("10.0.0.0/", &bad));

    // Entry by entry: the good ones are added, the others named.
    PeerAllowList lenient;
    EXPECT_EQ(lenient.AddEntries("192.0.2.0/33; 10.1.2.3 localhost,fd00::/8"),
              (std::vector<std::string>{"192.0.2.0/33", "localhost"}));
    for (const auto& [peer, allowed] : std::vector<std::pair<const char*, bool>>{
             {"10.1.2.3", true}, {"fd00::9", true}, {"192.0.2.1", false}, {"127.0.0.1", false}}) {
        SocketAddress a;
        ASSERT_TRUE(SocketAddress::FromText(peer, 1, a)) << peer;
        EXPECT_EQ(lenient.Allows(a), allowed) << peer;
    }

    // The machine's own list lets loopback in, but not a stranger.
    const PeerAllowList local = PeerAllowList::LocalNetworks();
    SocketAddress lo, lo2, far;
    ASSERT_TRUE(SocketAddress::FromText("127.0.0.2", 1, lo2));
    ASSERT_TRUE(SocketAddress::FromText("::1", 1, lo));
    // From a block reserved for documentation, so no network of the test machine should contain
    // it.
    ASSERT_TRUE(SocketAddress::FromText("198.51.100.77", 1, far));
    EXPECT_TRUE(local.Allows(lo));
    EXPECT_TRUE(local.Allows(lo2));
    EXPECT_FALSE(local.Allows(far));
}

TEST(TcpAcceptor, RefusesStrangersAndCountsAgainstItsCap)
{
    SocketAddress bound;
    Socket listening = Listener("127.0.0.1", bound);
    PeerAllowList only;
    ASSERT_TRUE(only.Parse("127.0.0.1"));
    TcpAcceptor acceptor(std::move(listening), only, 1);

    // A peer from another loopback address is not on the list.
    Socket stranger = ConnectTo(bound, "127.0.0.2");
    Socket served;
    SocketAddress peer;
    ASSERT_EQ(acceptor.Next(served, peer), TcpAcceptor::Result::Refused);
    EXPECT_EQ(peer.HostText(), "127.0.0.2");
    char buf[8];
    DWORD error = 0;
    // An orderly end, 0, and a reset, -1, both count as closed.
    EXPECT_LE(stranger.Receive(buf, sizeof buf, 5000, error), 0) << "the stranger's connection is closed";

    Socket first = ConnectTo(bound);
    // The stranger took no place: under a cap of 1 this peer still gets in.
    ASSERT_EQ(acceptor.Next(served, peer), TcpAcceptor::Result::Accepted);
    Socket second = ConnectTo(bound);
    Socket busy;
    ASSERT_EQ(acceptor.Next(busy, peer), TcpAcceptor::Result::Busy);
    EXPECT_TRUE(busy.Valid()) << "a busy peer is handed over for its answer";
    EXPECT_EQ(acceptor.Active(), 1u);
    // The served socket is still open here, so the cap follows the count and not the sockets
    // themselves.
    acceptor.EndConnection();
    Socket third = ConnectTo(bound);
    Socket next;
    EXPECT_EQ(acceptor.Next(next, peer), TcpAcceptor::Result::Accepted);
}

TEST(TcpAcceptor, StopWakesAWaitingThreadAndFreesThePort)
{
    SocketAddress bound;
    Socket listening = Listener("127.0.0.1", bound);
    TcpAcceptor acceptor(std::move(listening), PeerAllowList::LocalNetworks(), 0);
    TEvent done(true, false);
    TcpAcceptor::Result result = TcpAcceptor::Result::Accepted;
    std::thread waiter([&] {
        Socket s;
        SocketAddress p;
        // Written before the event is set and read after the join, so the two threads never touch
        // it at once.
        result = acceptor.Next(s, p);
        done.SetEvent();
    });
    // Running out of 200 ms here shows that the thread is really waiting in Next before Stop is
    // called.
    EXPECT_EQ(done.WaitFor(200), WAIT_TIMEOUT);
    acceptor.Stop();
    EXPECT_EQ(done.WaitFor(10000), WAIT_OBJECT_0);
    waiter.join();
    EXPECT_EQ(result, TcpAcceptor::Result::Stopped);

    // The port can be bound again at once.
    Socket again;
    ASSERT_EQ(again.Create(AddressFamily::IPv4), 0u);
    EXPECT_EQ(again.Bind(bound), 0u);
    // ... but not while another socket listens on it.
    ASSERT_EQ(again.Listen(5), 0u);
    Socket rival;
    ASSERT_EQ(rival.Create(AddressFamily::IPv4), 0u);
    EXPECT_EQ(rival.Bind(bound), WSAEADDRINUSE);
}
