// The listener as a process: uploads, stores and numbers through the
// spooler client library, the framing of requests over a raw socket, its
// limits, and its start, reload and close.
#include "listener/tests/listener_fixture.h"

#include "platform/base/text.h"
#include "support/environ/handles.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

using namespace std::string_literals;

TEST_F(ListenerTest, JobsLandInTheDefinitionsSpoolFolder)
{
    StartListening();
    ListenerClient& c = Client();
    char out[100];
    struct Case {
        const char* id;
        std::string data;
        std::string file; // in the spool folder of definition 1
    } cases[] = {
        {"INVOICES", "first job\r\n", JobName(1)},
        {"invoices", "any case of the alias", JobName(2)},
        {"invoices#Copy", "for the second action only", JobName(3, ".sc2")},
        {"invoices#master", "for the first", JobName(4, ".sc1")},
        {"invoices#Copy #5", "no such action: all of them", JobName(5)},
        {"INVOICES", "", JobName(6)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(c.maicomm2(k.id, Host().c_str(), k.data.data(), static_cast<int>(k.data.size()), out, sizeof out, 10),
                  0);
        EXPECT_EQ(ReadFileText(SpoolFile(1, k.file)), k.data);
    }
    EXPECT_TRUE(std::filesystem::exists(SpoolFile(1, JobName(6)))) << "an empty job is a job";

    // The definition named by its own action name.
    const std::string greek = platform::G("δελτία#RECEIPT");
    EXPECT_EQ(c.maicomm2(greek.c_str(), Host().c_str(), "r", 1, out, sizeof out, 10), 0);
    EXPECT_EQ(ReadFileText(SpoolFile(7, JobName(7, ".sc1"))), "r");

    EXPECT_EQ(c.maicomm2("NOBODY", Host().c_str(), "x", 1, out, sizeof out, 10), 2);
    EXPECT_TRUE(LogHasInOrder({"Writing 1 in " + Spool() + "/1", "Completed 1, got 11 bytes",
                               "Error: TAB alias NOBODY not found"}));
}

TEST_F(ListenerTest, NumbersStayUniqueUnderConcurrentClients)
{
    StartListening();
    ListenerClient& c = Client();
    constexpr int kClients = 8;
    constexpr int kJobs = 12;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::vector<int> failures;
    for (int t = 0; t < kClients; ++t)
        threads.emplace_back([&, t] {
            for (int j = 0; j < kJobs; ++j) {
                const std::string body = "client " + std::to_string(t) + " job " + std::to_string(j);
                char out[16];
                const int rc = c.maicomm2("INVOICES", Host().c_str(), body.data(), static_cast<int>(body.size()), out,
                                          sizeof out, 20);
                if (rc != 0) {
                    std::lock_guard<std::mutex> hold(lock);
                    failures.push_back(rc);
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();

    // Every job has a file of its own, with its own bytes.
    std::set<std::string> bodies;
    for (int n = 1; n <= kClients * kJobs; ++n) {
        const std::string body = ReadFileText(SpoolFile(1, JobName(n)));
        EXPECT_FALSE(body.empty()) << n;
        bodies.insert(body);
    }
    EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kClients * kJobs));
    EXPECT_FALSE(std::filesystem::exists(SpoolFile(1, JobName(kClients * kJobs + 1))));
}

TEST_F(ListenerTest, JobWithANote)
{
    StartListening();
    ListenerClient& c = Client();
    char out[16];
    int outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("invoices:ABC123", Host().c_str(), "job", 3, out, &outlen, 10, 1024), 0);
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(1))), "job");
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(1, ".tno"))), "ABC123");

    // Runs of colons count as one; a note that names a path is made one
    // plain name.
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("::invoices::../../etc/evil.pdf", Host().c_str(), "job", 3, out, &outlen, 10, 1024), 0);
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(2, ".tno"))), "_._etc_evil.pdf");

    // Without a note: status 6, nothing written, no number drawn.
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("invoices", Host().c_str(), "job", 3, out, &outlen, 10, 1024), 6);
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("invoices", Host().c_str(), "next", 4, out, &outlen, 10, 0), 0);
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(3))), "next");
}

TEST_F(ListenerTest, AJobCutShortLeavesNoFile)
{
    StartListening();
    // 1000 bytes announced, 100 sent, then the peer closes.
    EXPECT_EQ(Raw(Header(0, 1000, "INVOICES") + std::string(100, 'p')), Status(4));
    EXPECT_FALSE(std::filesystem::exists(SpoolFile(1, JobName(1))));
    EXPECT_TRUE(LogHasInOrder({"Got 100 bytes instead of 1000"}));
    // The number was used up.
    char out[16];
    EXPECT_EQ(Client().maicomm2("INVOICES", Host().c_str(), "x", 1, out, sizeof out, 10), 0);
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(2))), "x");
}

TEST_F(ListenerTest, StoresArriveUnderTheirReceivingNameAndEndUnderTheirOwn)
{
    StartListening();
    ListenerClient& c = Client();
    char out[16];
    int outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("archive:42", Host().c_str(), "0123456789", 10, out, &outlen, 10, 4097), 0);
    EXPECT_EQ(ReadFileText(Handoff(2) + "/kvell_0000000042.dbt"), "0123456789");
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("ARCHIVE:42\r\n", Host().c_str(), "props", 5, out, &outlen, 10, 4098), 0);
    EXPECT_EQ(ReadFileText(Handoff(2) + "/kvell_0000000042.dbi"), "props");
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("archive: +7", Host().c_str(), "img", 3, out, &outlen, 10, 4099), 0);
    EXPECT_EQ(ReadFileText(Handoff(2) + "/kvell_0000000007.img"), "img");

    for (const char* bad : {"archive:0", "archive:x", "archive", ":42", "archive:-3"}) {
        outlen = sizeof out;
        EXPECT_EQ(c.maicomm3(bad, Host().c_str(), "z", 1, out, &outlen, 10, 4097), 6) << bad;
    }
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("other:5", Host().c_str(), "z", 1, out, &outlen, 10, 4097), 2);
    EXPECT_TRUE(LogHasInOrder({"Missing (or error) key parts", "Error: alias other not found"}));
}

TEST_F(ListenerTest, AStoreWhoseFinalNameStillWaitsIsNotReportedStored)
{
    StartListening();
    ListenerClient& c = Client();
    char out[16];
    int outlen = sizeof out;
    ASSERT_EQ(c.maicomm3("archive:42", Host().c_str(), "first", 5, out, &outlen, 10, 4097), 0);
    // The database processor has not taken the first one yet.
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("archive:42", Host().c_str(), "second", 6, out, &outlen, 10, 4097), 3);
    EXPECT_EQ(ReadFileText(Handoff(2) + "/kvell_0000000042.dbt"), "first");
    EXPECT_FALSE(std::filesystem::exists(Handoff(2) + "/kvell_0000000042.dbtT")) << "no file is left half-named";
}

// Job, note and store files used to be written through a link planted
// under the next number's name (readable from counter.dat): files outside
// the spool were overwritten over TCP. Every such name is now created new;
// one that exists is refused with a log line, and the outside stays.
TEST_F(ListenerTest, LinksPlantedUnderTheNextNamesAreNotWrittenThrough)
{
    const std::string outside = scratch_ / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(Spool() + "/1");
    std::filesystem::create_directories(Handoff(2));
    WriteFileText(outside + "/victim", "keep");
    struct Plant {
        std::string at;     // where the link is planted
        std::string target; // what it points to
    } plants[] = {
        {SpoolFile(1, JobName(1)), outside + "/victim"},
        {SpoolFile(1, JobName(2, ".tno")), outside + "/new-note"},
        {Handoff(2) + "/kvell_0000000042.dbtT", outside + "/victim"},
    };
    for (const Plant& p : plants)
        std::filesystem::create_symlink(p.target, p.at);
    StartListening();
    ListenerClient& c = Client();
    char out[16];
    int outlen = sizeof out;

    EXPECT_EQ(c.maicomm2("INVOICES", Host().c_str(), "evil", 4, out, sizeof out, 10), 3);
    EXPECT_EQ(c.maicomm3("invoices:NOTE", Host().c_str(), "evil", 4, out, &outlen, 10, 1024), 8);
    outlen = sizeof out;
    EXPECT_EQ(c.maicomm3("archive:42", Host().c_str(), "evil", 4, out, &outlen, 10, 4097), 3);

    EXPECT_EQ(ReadFileText(outside + "/victim"), "keep");
    EXPECT_FALSE(std::filesystem::exists(outside + "/new-note"));
    EXPECT_FALSE(std::filesystem::exists(SpoolFile(1, JobName(2)))) << "a job whose note failed is not left";
    for (const Plant& p : plants)
        EXPECT_TRUE(std::filesystem::is_symlink(p.at)) << p.at;
    EXPECT_TRUE(LogHasInOrder({"Open for write error 80 for file " + SpoolFile(1, JobName(1)),
                               "System error 80 trying to open file " + SpoolFile(1, JobName(2, ".tno")),
                               "Error 80 trying to open file " + Handoff(2) + "/kvell_0000000042.dbtT"}));

    // The next job takes a number of its own.
    EXPECT_EQ(c.maicomm2("INVOICES", Host().c_str(), "good", 4, out, sizeof out, 10), 0);
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(3))), "good");
}

TEST_F(ListenerTest, NumbersDrawnByClients)
{
    StartListening();
    ListenerClient& c = Client();
    // The 64-byte block, as it goes over the wire.
    const std::string block = Raw(Header(4096, 0, ""));
    ASSERT_EQ(block.size(), 64u);
    EXPECT_EQ(block, Be32(0) + Be32(1) + "1" + std::string(55, '\0'));

    char out[16] = {};
    int outlen = sizeof out;
    ASSERT_EQ(c.maicomm3("", Host().c_str(), "x", 1, out, &outlen, 10, 4096), 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(outlen)), "2");
    // The next job takes the number after them.
    EXPECT_EQ(c.maicomm2("INVOICES", Host().c_str(), "j", 1, out, sizeof out, 10), 0);
    EXPECT_TRUE(std::filesystem::exists(SpoolFile(1, JobName(3))));
}

TEST_F(ListenerTest, FramingTable)
{
    StartListening();
    std::string long_barcode = "BARCODE " + std::string(62, '7'); // 70 characters, no line end
    std::string text44 = std::string(44, 'A');
    struct Case {
        const char* what;
        std::string request;
        std::string reply;
    } cases[] = {
        {"fewer than 8 bytes", "abc", Status(1)},
        {"a short header", Header(2047, 0, "").substr(0, 20), Status(1)},
        {"GET and three bytes", "GET xyz", Status(1)},
        {"an action not in the table", Header(1, 0, ""), Status(7)},
        {"2049", Header(2049, 0, ""), Status(7)},
        {"9999", Header(9999, 0, ""), Status(7)},
        {"a barcode line without its end", long_barcode, Status(7)},
        {"the payload of a version request is not read", Header(2047, 100, "") + std::string(100, 'v'),
         Be32(0) + Be32(static_cast<std::int32_t>(BuildVersionText().size())) + BuildVersionText()},
        {"a text of 44 characters runs on into the numbers", Header(0, 1, text44, "XYZ\0"s) + "j", Status(2)},
        {"a price check line without a database", "BARCODE 2112345012345\r\n",
         "Error: alias ShelfProbe not found"},
        {"a header with the price check's action", Header(9001, 0, ""), "Error: alias ShelfProbe not found"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Raw(k.request), k.reply);
    }
    EXPECT_TRUE(LogHasInOrder({"Error: TAB alias " + text44 + "XYZ not found"}));
    EXPECT_TRUE(LogHasInOrder({"action=2047 btot=100 str=", "read_mesg ret 0"}));

    // A text of 43 characters is read whole.
    char out[16];
    const std::string text43(43, 'B');
    EXPECT_EQ(Client().maicomm2(text43.c_str(), Host().c_str(), "j", 1, out, sizeof out, 10), 2);
    EXPECT_TRUE(LogHasInOrder({"Error: TAB alias " + text43 + " not found"}));
}

TEST_F(ListenerTest, PeersOutsideTheAllowListAreRefused)
{
    StartListening("\"ListenAllow\"=\"127.0.0.1\"\r\n");
    EXPECT_EQ(Raw(Header(4096, 0, ""), true, "127.0.0.2"), "") << "closed unanswered";
    EXPECT_EQ(Raw(Header(4096, 0, ""), true, "127.0.0.2"), "");
    EXPECT_EQ(Raw(Header(4096, 0, "")).size(), 64u) << "the allowed address is served";
    ASSERT_TRUE(WaitLog("Refused connection from 127.0.0.2"));
    EXPECT_EQ(CountLog("Refused connection from 127.0.0.2"), 1) << "once a minute per address";
    EXPECT_EQ(ReadFileText(DataDir() + "/counter.dat"), std::string("\x01\0\0\0", 4))
        << "only the allowed peer drew a number";
}

TEST_F(ListenerTest, APeerThatSendsNothingIsGivenUp)
{
    // TcpTimeout is 2 s in the fixture.
    StartListening();
    EXPECT_EQ(Raw("", false), Status(1));
    EXPECT_TRUE(LogHasInOrder({"recv error 10060", "read_mesg ret 1"}));

    // Nor does one hold a reload up for ever.
    platform::Socket idle;
    platform::SocketAddress to;
    platform::SocketAddress::FromText("127.0.0.1", port_, to);
    ASSERT_EQ(idle.Create(platform::AddressFamily::IPv4), 0u);
    ASSERT_EQ(idle.Connect(to, 5000), 0u);
    ASSERT_TRUE(WaitLog("Got new request", 20000, 2));
    ASSERT_TRUE(PostToProgram("Orviklis.Exe", WM_RELOAD_SETTINGS));
    EXPECT_TRUE(WaitLog("Opening TCP...", 30000, 2)) << DayLog();
}

TEST_F(ListenerTest, PayloadsOverTheLimitAreRefusedUnread)
{
    StartListening("\"ListenMaxPayload\"=" + RegDword(1000) + "\r\n");
    char out[16];
    const std::string big(2000, 'b');
    EXPECT_EQ(Client().maicomm2("INVOICES", Host().c_str(), big.data(), 2000, out, sizeof out, 10), 4);
    EXPECT_FALSE(std::filesystem::exists(SpoolFile(1, JobName(1))));
    EXPECT_TRUE(LogHasInOrder({"Payload of 2000 bytes refused, the limit is 1000"}));
    // A negative length is no length at all.
    EXPECT_EQ(Raw(Header(0, -5, "INVOICES")), Status(4));
    EXPECT_EQ(Client().maicomm2("INVOICES", Host().c_str(), big.data(), 1000, out, sizeof out, 10), 0);
}

TEST_F(ListenerTest, ConnectionsBeyondTheCapAreAnsweredBusy)
{
    StartListening("\"ListenMaxConnections\"=" + RegDword(1) + "\r\n\"TcpTimeout\"=" + RegDword(20) + "\r\n");
    // One peer holds the only place while it says nothing.
    platform::Socket holder;
    platform::SocketAddress to;
    platform::SocketAddress::FromText("127.0.0.1", port_, to);
    ASSERT_EQ(holder.Create(platform::AddressFamily::IPv4), 0u);
    ASSERT_EQ(holder.Connect(to, 5000), 0u);
    ASSERT_TRUE(WaitLog("Got new request, running 1 subthreads"));
    EXPECT_EQ(Raw(Header(4096, 0, "")), Status(3));
    EXPECT_TRUE(LogHasInOrder({"Connection limit of 1 reached, 127.0.0.1 refused"}));
    // Once it has gone, the next one is served.
    holder.Close();
    ASSERT_TRUE(WaitLog("read_mesg ret 1"));
    std::string reply;
    for (int i = 0; i < 50 && reply.size() != 64; ++i)
        reply = Raw(Header(4096, 0, ""));
    EXPECT_EQ(reply.size(), 64u);
}

TEST_F(ListenerTest, WithoutAcceptTcpNothingListens)
{
    Start(Registry("\"AcceptTcp\"=" + RegDword(0) + "\r\n"));
    EXPECT_TRUE(LogHasInOrder(
        {"Orviklis.Exe " + BuildVersionText() + " initialized as ", "Orviklis.Exe temp ascii: " + Spool()}));
    EXPECT_FALSE(Listening());
    ASSERT_TRUE(PostToProgram("Orviklis.Exe", WM_RELOAD_SETTINGS));
    ASSERT_TRUE(WaitLog("Closing TCP..."));
    EXPECT_FALSE(Listening());
    EXPECT_EQ(CountLog("Opening TCP..."), 0);
}

TEST_F(ListenerTest, ASecondListenerEndsAtOnce)
{
    StartListening();
    platform::Process second;
    ASSERT_EQ(second.Start({ProgramFile("orviklis")}), 0u);
    ASSERT_EQ(second.Wait(20000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(second.ExitCode(), 1u);
    EXPECT_EQ(CountLog("Opening TCP..."), 1);
    EXPECT_TRUE(LogHasInOrder({"CreateMutex FAILURE for Global\\Orviklis.Exe"}));
    EXPECT_EQ(Raw(Header(2047, 0, "")).substr(8), BuildVersionText()) << "the first one serves on";
}

TEST_F(ListenerTest, APortInUseIsReported)
{
    platform::Socket taken;
    platform::SocketAddress any = platform::SocketAddress::Any(platform::AddressFamily::IPv4, port_);
    ASSERT_EQ(taken.Create(platform::AddressFamily::IPv4), 0u);
    ASSERT_EQ(taken.Bind(any), 0u);
    ASSERT_EQ(taken.Listen(5), 0u);
    Start(Registry());
    EXPECT_TRUE(LogHasInOrder({"Opening TCP...", "bind() error 10048", "listen() error 10038",
                               "Could not initialize TCP/IP", "initialized as"}));
}

TEST_F(ListenerTest, AReloadWaitsForTheUploadInProgress)
{
    StartListening("\"TcpTimeout\"=" + RegDword(20) + "\r\n");
    platform::Socket upload;
    platform::SocketAddress to;
    platform::SocketAddress::FromText("127.0.0.1", port_, to);
    ASSERT_EQ(upload.Create(platform::AddressFamily::IPv4), 0u);
    ASSERT_EQ(upload.Connect(to, 5000), 0u);
    const std::string first = Header(0, 10, "INVOICES") + "01234";
    ASSERT_EQ(upload.SendAll(first.data(), first.size(), 5000), 0u);
    ASSERT_TRUE(WaitLog("Writing 1 in "));

    ASSERT_TRUE(PostToProgram("Orviklis.Exe", WM_RELOAD_SETTINGS));
    ASSERT_TRUE(WaitLog("Closing TCP..."));
    EXPECT_EQ(CountLog("Opening TCP..."), 1) << "the server stays closed while the upload runs";
    ASSERT_EQ(upload.SendAll("56789", 5, 5000), 0u);
    char reply[8];
    platform::DWORD error = 0;
    ASSERT_EQ(upload.Receive(reply, sizeof reply, 10000, error), 8);
    EXPECT_EQ(std::string(reply, 8), Status(0));
    upload.Close();
    ASSERT_TRUE(WaitLog("Opening TCP...", 20000, 2));
    EXPECT_TRUE(LogHasInOrder({"Closing TCP...", "Completed 1, got 10 bytes", "Opening TCP..."}));
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(1))), "0123456789");
}

TEST_F(ListenerTest, ClosingEndsTheProgram)
{
    StartListening();
    EXPECT_EQ(CloseProgram("Orviklis.Exe"), 0);
    EXPECT_TRUE(LogHasInOrder({"Closing TCP...", "Orviklis.Exe quit!"}));
    EXPECT_FALSE(Listening());
}

TEST_F(ListenerTest, AStopSignalClosesAsWmCloseDoes)
{
    StartListening();
    program_.Terminate(20000);
    EXPECT_EQ(program_.ExitCode(), 0u) << "ended by its own close, not by the signal";
    EXPECT_TRUE(LogHasInOrder({"Closing TCP...", "Orviklis.Exe quit!"}));
}

TEST_F(ListenerTest, ListensOnTheAddressItIsGiven)
{
    StartListening("\"ListenAddress\"=\"::1\"\r\n");
    EXPECT_FALSE(Listening()) << "not on IPv4";
    platform::Socket s;
    platform::SocketAddress to;
    ASSERT_TRUE(platform::SocketAddress::FromText("::1", port_, to));
    ASSERT_EQ(s.Create(platform::AddressFamily::IPv6), 0u);
    ASSERT_EQ(s.Connect(to, 5000), 0u);
    const std::string request = Header(4096, 0, "");
    ASSERT_EQ(s.SendAll(request.data(), request.size(), 5000), 0u);
    char reply[64];
    platform::DWORD error = 0;
    std::size_t got = 0;
    while (got < sizeof reply) {
        const long n = s.Receive(reply + got, sizeof reply - got, 10000, error);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(std::string(reply, got), Be32(0) + Be32(1) + "1" + std::string(55, '\0'));
    EXPECT_TRUE(LogHasInOrder({"Remote connected: ::1"}));
}

namespace {

// A peer that sends its first bytes at once and the rest one at a time,
// one every interval, and watches for the listener to answer or close
// meanwhile.
class SlowPeer {
public:
    SlowPeer(std::uint16_t port, std::string at_once, std::string slowly, int interval_ms)
    {
        thread_ = std::thread([this, port, at_once = std::move(at_once), slowly = std::move(slowly), interval_ms] {
            Run(port, at_once, slowly, interval_ms);
        });
    }
    ~SlowPeer()
    {
        stop_ = true;
        thread_.join();
    }
    SlowPeer(const SlowPeer&) = delete;
    SlowPeer& operator=(const SlowPeer&) = delete;

    // True once the listener has answered or closed the connection before
    // all bytes were sent; waits at most limit_ms for it.
    bool EndedByTheListener(int limit_ms) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!ended_ && !done_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ended_;
    }

private:
    void Run(std::uint16_t port, const std::string& at_once, const std::string& slowly, int interval_ms)
    {
        platform::Socket s;
        platform::SocketAddress to;
        platform::SocketAddress::FromText("127.0.0.1", port, to);
        if (s.Create(platform::AddressFamily::IPv4) != 0 || s.Connect(to, 5000) != 0 ||
            s.SendAll(at_once.data(), at_once.size(), 5000) != 0) {
            done_ = true;
            return;
        }
        for (char c : slowly) {
            if (stop_)
                break;
            if (s.SendAll(&c, 1, 1000) != 0) {
                ended_ = true;
                break;
            }
            char reply[64];
            platform::DWORD error = 0;
            const long n = s.Receive(reply, sizeof reply, static_cast<platform::DWORD>(interval_ms), error);
            if (n >= 0 || error != platform::WSAETIMEDOUT) {
                ended_ = true;
                break;
            }
        }
        done_ = true;
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> done_{false};
};

} // namespace

// Peers that sent a byte every now and then used to hold their connection
// for as long as they liked: with every place taken, jobs were answered
// "busy".
TEST_F(ListenerTest, SlowSendersAreCutOffAndTheJobAfterThemGoesThrough)
{
    // TcpTimeout is 2 s in the fixture.
    StartListening("\"ListenMaxConnections\"=" + RegDword(3) + "\r\n");
    const std::string http = "GET /scanmeta/files HTTP/1.0\r\nX-Pad: " + std::string(200, 'x');
    struct Case {
        const char* what;
        std::string at_once; // what the peer sends at once
        std::string slowly;  // and then byte by byte
    } cases[] = {
        {"a header", "", Header(0, 100, "INVOICES")},
        {"a payload", Header(0, 100, "INVOICES"), std::string(100, 'p')},
        {"an HTTP request", http.substr(0, 64), http.substr(64)},
    };
    // One after the other, in this order: the HTTP request is answered as
    // soon as it stops coming in whole pieces, so it meets the other two
    // only when it comes last (peers started at once may connect in any
    // order, and the test then never saw three at a time).
    std::vector<std::unique_ptr<SlowPeer>> peers;
    for (const Case& c : cases) {
        peers.push_back(std::make_unique<SlowPeer>(port_, c.at_once, c.slowly, 300));
        ASSERT_TRUE(WaitLog("Got new request, running " + std::to_string(peers.size()) + " subthreads")) << c.what;
    }
    for (std::size_t i = 0; i < peers.size(); ++i)
        EXPECT_TRUE(peers[i]->EndedByTheListener(15000)) << cases[i].what;

    char out[16];
    EXPECT_EQ(Client().maicomm2("INVOICES", Host().c_str(), "job", 3, out, sizeof out, 10), 0);
    EXPECT_EQ(ReadFileText(SpoolFile(1, JobName(2))), "job") << "the cut payload used number 1 and left nothing";
    EXPECT_FALSE(std::filesystem::exists(SpoolFile(1, JobName(1))));
    EXPECT_EQ(CountLog("Connection limit of 3 reached"), 0);
}

// Closing waited for every connection to end by itself, so peers that kept
// theirs open kept a stop signal from ending the program.
TEST_F(ListenerTest, ClosingEndsTheConnectionsStillOpen)
{
    StartListening("\"TcpTimeout\"=" + RegDword(120) + "\r\n");
    const SlowPeer header(port_, "", Header(2047, 0, ""), 1000);
    const SlowPeer payload(port_, Header(0, 1000, "INVOICES"), std::string(1000, 'p'), 1000);
    platform::Socket idle;
    platform::SocketAddress to;
    platform::SocketAddress::FromText("127.0.0.1", port_, to);
    ASSERT_EQ(idle.Create(platform::AddressFamily::IPv4), 0u);
    ASSERT_EQ(idle.Connect(to, 5000), 0u);
    ASSERT_TRUE(WaitLog("Got new request, running 3 subthreads"));
    ASSERT_TRUE(WaitLog("Writing 1 in "));

    program_.Terminate(15000);
    EXPECT_EQ(program_.ExitCode(), 0u) << "ended by its own close, in time";
    EXPECT_TRUE(LogHasInOrder({"Closing TCP...", "Ending 3 open connections", "Orviklis.Exe quit!"})) << DayLog();
    EXPECT_TRUE(header.EndedByTheListener(5000));
    EXPECT_TRUE(payload.EndedByTheListener(5000));
    EXPECT_FALSE(std::filesystem::exists(SpoolFile(1, JobName(1)))) << "the cut job is not left half";
}

// One allow-list entry that was no address made the listener forget the
// whole list and let every peer of its own networks in.
TEST_F(ListenerTest, AnAllowListEntryWrittenWrongIsLeftOutAndTheOthersHold)
{
    StartListening("\"ListenAllow\"=\"127.0.0.2; local-host;10.0.0.0/33\"\r\n");
    EXPECT_EQ(Raw(Header(4096, 0, "")), "") << "127.0.0.1 is not on the list";
    EXPECT_EQ(Raw(Header(4096, 0, ""), true, "127.0.0.2").size(), 64u);
    EXPECT_TRUE(LogHasInOrder({"ListenAllow: local-host is no address or network and is left out",
                               "ListenAllow: 10.0.0.0/33 is no address or network and is left out"}));
    ASSERT_TRUE(WaitLog("Refused connection from 127.0.0.1"));
}

// An HTTP request that never ended its header was read for as long as the
// peer sent, into memory.
TEST_F(ListenerTest, AnHttpRequestIsReadNoFurtherThanItsBound)
{
    StartListening("\"TcpTimeout\"=" + RegDword(20) + "\r\n");
    const std::string request = "GET /scanmeta/files HTTP/1.0\r\nX-Pad: " + std::string(80000, 'x');
    const std::string reply = Raw(request, false, nullptr, 20000);
    ASSERT_NE(reply.find("\n\nGot "), std::string::npos) << reply.substr(0, 200);
    const std::size_t got = std::stoul(reply.substr(reply.find("\n\nGot ") + 6));
    EXPECT_GE(got, 64u * 1024);
    EXPECT_LT(got, 64u * 1024 + 64);
    EXPECT_TRUE(LogHasInOrder({"HTTP request longer than 65536 bytes: read no further"}));
}
