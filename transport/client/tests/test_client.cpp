// The client exchange against a spooler server written in the test from the
// protocol: every command family, every transport type both ways, the
// memory and temporary-file paths of large print files, TLS, and the ways
// an exchange fails (time-out, stop, refused connection, a corrupt, short
// or oversized answer, a failed confirmation).
#include "transport/client/clientthread.h"
#include "transport/client/connection.h"
#include "transport/util/settings.h"

#include "transport/tests/scratchroot.h"
#include "transport/tests/transport_server.h"

#include "package/function/teskfunction.h"
#include "platform/ipc/window.h"
#include "platform/proc/sync.h"
#include "platform/proc/sysinfo.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace encdec;
using namespace wiretest;

namespace {

// Runs one exchange to the end and gives the finished thread.
std::unique_ptr<TClientThread> Exchange1(const std::string& command, const std::string& argument, const std::string& host,
                                   TransportType type = ttPlain, const std::string& answer_file = "")
{
    // The thread is built suspended (first argument true) and then resumed; WaitFor returns after
    // its end, so callers read a settled result. The 11 is the session number that the request
    // checks expect.
    auto t = std::make_unique<TClientThread>(true, command, argument, host, nullptr, type, 11, 0, answer_file);
    t->Resume();
    t->WaitFor();
    return t;
}

// An answer with just body and type set; the other fields keep WireAnswer's defaults, and tests
// change them afterwards to get a faulty answer.
WireAnswer Text(const std::string& text, int type = 0)
{
    WireAnswer a;
    a.body = text;
    a.type = type;
    return a;
}

} // namespace

TEST(HostPort, PortIsTheSecondPieceOrTheDefault)
{
    // "spool1::9100" gives 9100 because the run of colons counts as one separator. "x", -5 and
    // 99999 (above 65535) fall back to 20202.
    struct Case {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"spool1", "spool1", 20202},       {"spool1:9100 ", "spool1", 9100}, {"spool1:x", "spool1", 20202},
        {"spool1:-5", "spool1", 20202},    {"spool1::9100", "spool1", 9100}, {"10.0.0.1:20004", "10.0.0.1", 20004},
        {"spool1:99999", "spool1", 20202},
    };
    for (const auto& c : cases) {
        std::string host;
        // Starts at 0, a value no case expects, so a port that was never written shows as a
        // failure.
        int port = 0;
        SplitHostPort(c.text, host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(Answers, ReturnValuesByCommand)
{
    // Job counts combine as first piece times 1000 plus the second: "3", "7" gives 3007, and a
    // lone "5" gives 5000. In " 2 ", " 9 ", "1" the pieces are trimmed, the doubled separator
    // counts once and the third piece is ignored: 2009. Literals such as "\x04" "7" are split
    // because a hex escape would otherwise take the 7 as another digit. The length 7 for
    // "OK\0junk" keeps the bytes behind the zero, which the comparison with OK must then ignore.
    struct Case {
        const char* command;
        std::string answer;
        std::int32_t expected;
    } cases[] = {
        {"SENDFILE", "OK", 1},
        {"SENDFILE", "ok", 0},
        {"CHKPASS", std::string("OK\0junk", 7), 1},
        {"WJOBS", "3\x04" "7", 3007},
        {"OJOBS", "5", 5000},
        {"WJOBS", " 2 \x04\x04 9 \x04" "1", 2009},
        {"RCMD", "42abc", 42},
        {"RCMD", "abc", 0},
        {"PRFILE", Be32(17), 17},
        {"NEWSESSION", Be32(-3), -3},
        {"CHKINTR", "ab", 0},
        {"PLGICON", "abc", 0},
        {"PLGICON", Be32(9) + "icon", 9},
        {"LISTQ", "anything", 1},
        {"LISTQ", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerReturnValue(c.command, c.answer, ""), c.expected) << c.command << " " << c.answer;
}

TEST(Answers, AnswerFileSkipsThePrefixes)
{
    ScratchFolder dir;
    // PLGICON's number is four big-endian bytes and PLGFUNC's is decimal text up to the colon;
    // what follows the number goes to the file.
    EXPECT_EQ(AnswerReturnValue("PLGICON", Be32(5) + "ICONDATA", dir / "icon"), 5);
    EXPECT_EQ(ReadFileText(dir / "icon"), "ICONDATA");
    EXPECT_EQ(AnswerReturnValue("PLGFUNC", "2:rest", dir / "func"), 2);
    EXPECT_EQ(ReadFileText(dir / "func"), "rest");
    // Three bytes cannot hold the four-byte number, so the value is 0 and no file may be created,
    // not even an empty one.
    EXPECT_EQ(AnswerReturnValue("PLGICON", "abc", dir / "none"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

class Exchange : public ::testing::Test {
protected:
    // Sets 20000 ms before the test body runs. A test that needs another limit writes the same
    // value again before it starts its exchange.
    void SetUp() override { root.SetDword(TRANSPORT_SETTINGS_KEY, "ExchangeTimeout", 20000); }
    ScratchRoot root;
};

TEST_F(Exchange, EachCommandFamilyIsSentAndAnswered)
{
    // Answers in the form each command's return value is read from: OK, a big-endian number, two
    // counts or decimal text. Other commands, here LISTQ, fall through to the text with a message.
    TransportServer server([](const WireRequest& r) {
        if (r.command == "SENDFILE" || r.command == "CONFIRM")
            return Text("OK");
        if (r.command == "NEWSESSION")
            return Text(Be32(77));
        if (r.command == "WJOBS")
            return Text("4\x04" "2");
        if (r.command == "RCMD")
            return Text("123");
        // Mixes CRLF, a blank line and a final LF; read as strings this must give two lines, so
        // the blank one is dropped and the last line end adds none.
        WireAnswer a = Text("line1\r\n\r\nline2\n");
        a.message = "all well";
        return a;
    });
    WriteFileText(root / "send.txt", "file to send");
    auto t = Exchange1("SENDFILE", root / "send.txt", server.Address());
    EXPECT_EQ(t->ReturnValue(), 1);
    EXPECT_EQ(t->ErrorCode(), 0);
    // The argument is trimmed and turned into a number, which travels as four bytes instead of as
    // text.
    EXPECT_EQ(Exchange1("CONFIRM", " 42 ", server.Address())->ReturnValue(), 1);
    // NEWSESSION's argument is not sent; the body checked below is the logon name of the current
    // user with a closing zero.
    EXPECT_EQ(Exchange1("NEWSESSION", "ignored", server.Address())->ReturnValue(), 77);
    EXPECT_EQ(Exchange1("WJOBS", "", server.Address())->ReturnValue(), 4002);
    EXPECT_EQ(Exchange1("RCMD", "dir", server.Address())->ReturnValue(), 123);
    auto other = Exchange1("LISTQ", "q1", server.Address());
    EXPECT_EQ(other->ReturnValue(), 1);
    EXPECT_EQ(other->GetErrorMsg(), "all well");
    platform::TStringList lines;
    other->GetAnswerAsStrings(&lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], "line1");
    EXPECT_EQ(lines[1], "line2");

    const auto requests = server.Requests();
    // Exchange1 waits for the end of its exchange, so the requests lie in call order: SENDFILE 0,
    // CONFIRM 1, NEWSESSION 2, WJOBS 3, RCMD 4, LISTQ 5. The assertion guards the indexing that
    // follows.
    ASSERT_EQ(requests.size(), 6u);
    // A file body travels without a closing zero, unlike the text argument of LISTQ at index 5.
    EXPECT_EQ(requests[0].body, "file to send");
    EXPECT_EQ(requests[1].body, wiretest::Be32(42)) << "CONFIRM 42 is 00 00 00 2A";
    EXPECT_EQ(requests[2].body, platform::GetUserLogonName() + '\0');
    EXPECT_EQ(requests[5].body, std::string("q1") + '\0');
    for (const auto& r : requests) {
        EXPECT_EQ(r.version, 256);
        EXPECT_EQ(r.session, 11);
        EXPECT_EQ(r.ack_error, 0);
        // The announced size counts the 256-byte header as well as the body as it travels: the 12
        // bytes of "file to send" give 268.
        EXPECT_EQ(r.wire_size, static_cast<std::int32_t>(r.wire_body.size() + 256));
    }
}

TEST_F(Exchange, BadArgumentsSendNothing)
{
    // The server would answer OK to anything, so the failures below can come from the client
    // alone; the count of 0 at the end confirms that no request reached it.
    TransportServer server([](const WireRequest&) { return Text("OK"); });
    auto confirm = Exchange1("CONFIRM", "0", server.Address());
    EXPECT_EQ(confirm->ReturnValue(), 0);
    EXPECT_EQ(confirm->ErrorCode(), ERR_BAD_ARGUMENT);
    // Without a separator there is one field, while a print needs at least a queue and a path.
    // That is a bad argument; a file that cannot be read fails later, while the request is built,
    // and has its own code.
    auto print = Exchange1("PRFILE", "only one field", server.Address());
    EXPECT_EQ(print->ErrorCode(), ERR_BAD_ARGUMENT);
    auto missing = Exchange1("SENDFILE", root / "no such file", server.Address());
    EXPECT_EQ(missing->ErrorCode(), ERR_BUILD_FAILED);
    EXPECT_EQ(server.Count(), 0u);
}

// Every transport type of the request and of the answer.
class ExchangeTypes : public Exchange, public ::testing::WithParamInterface<int> {};

TEST_P(ExchangeTypes, BodiesDecodeOnBothSides)
{
    const int type = GetParam();
    // The answer is long and repetitive, so the compressing types really shrink it, and the length
    // check shows that the whole text came back.
    const std::string answer(5000, 'A');
    TransportServer server([&](const WireRequest&) { return Text(answer, type); });
    std::string argument(3000, 'r');
    // A precompressed request body is gzip data already: the argument's
    // characters then travel unchanged, so the server's gunzip fails; the
    // plain kinds are checked for the request.
    auto t = Exchange1("ECHO", argument, server.Address(), static_cast<TransportType>(type));
    EXPECT_EQ(t->ReturnValue(), 1);
    EXPECT_EQ(t->ErrorCode(), 0);
    ASSERT_NE(t->GetAnswerAsPointer(), nullptr);
    EXPECT_EQ(std::string(t->GetAnswerAsPointer(), t->GetAnswerLength()), answer);
    const auto r = server.Requests().at(0);
    EXPECT_EQ(r.type, type);
    // Types 4 and 5 announce a body that is already compressed, which this argument is not, so
    // just the type number is checked for their requests.
    if (type <= 3) {
        EXPECT_TRUE(r.decoded);
        EXPECT_EQ(r.body, argument + '\0');
        // The unpacked size is announced for the compressing types 2 and 3 alone: 3000 characters
        // plus the closing zero make 3001. Types 0 and 1 send 0.
        EXPECT_EQ(r.unc_size, type == 2 || type == 3 ? static_cast<std::int32_t>(argument.size() + 1) : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ExchangeTypes, ::testing::Values(0, 1, 2, 3, 4, 5));

// The print request at the memory limit and one byte past it, in every
// request type, followed by its confirmation.
class PrintSizes : public Exchange, public ::testing::WithParamInterface<std::tuple<std::size_t, int>> {};

TEST_P(PrintSizes, PrintRequestAndConfirm)
{
    const auto [size, type] = GetParam();
    // Since 31 is odd, the pattern runs through all 256 byte values before it repeats, zeros
    // included. A lost or shifted piece shows unless the shift is a multiple of 256.
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31) & 0xFF);
    WriteFileText(root / "job.prn", data);
    // The server itself checks that CONFIRM carries the 17 it gave as the answer to the print, and
    // says OK to no other number.
    TransportServer server([](const WireRequest& r) {
        if (r.command == "CONFIRM")
            return Text(Be32At(r.body, 0) == 17 ? "OK" : "NO");
        return Text(Be32(17));
    });
    // Four fields come out of this: queue, path, "3" and "5". The literal is cut in pieces so that
    // no digit is read as part of a \x04 escape.
    const std::string fields = std::string("QUEUE1\x04") + (root / "job.prn") + "\x04" "3\x04\x04" "5";
    // The library's temporary folder, as it stands before the exchange.
    const std::string probe = TTeskFunction::AnsiTempFileName("prb");
    ASSERT_FALSE(probe.empty());
    // The probe serves just to learn the folder; it is removed before the listing so that it does
    // not count among the names found earlier.
    std::filesystem::remove(probe);
    const std::string temp_folder = probe.substr(0, probe.find_last_of('/'));
    const auto before = FolderNames(temp_folder);
    auto t = Exchange1("PRFILE", fields, server.Address(), static_cast<TransportType>(type));
    // The thread object is still alive here, so its temporary files must be gone when the exchange
    // ends and not merely when the object is destroyed.
    EXPECT_EQ(FolderNames(temp_folder), before) << "the exchange's temporary files are gone";
    EXPECT_EQ(t->ReturnValue(), 17);
    EXPECT_EQ(t->ErrorCode(), 0);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_TRUE(requests[0].decoded);
    // The request starts with the queue and a zero, the path and a zero, and an empty third
    // string, hence the two zeros after the path. Then come the file size (300000 is 00 04 93 E0),
    // three zero 32-bit numbers and four 16-bit numbers, of which the first two are the fields 3
    // and 5.
    std::string expected = "QUEUE1" + std::string(1, '\0') + (root / "job.prn") + std::string(2, '\0');
    expected += Be32(static_cast<std::int32_t>(size)) + Be32(0) + Be32(0) + Be32(0);
    // Runs of separators count as one: "3", "", "5" are fields 3 and 4.
    expected += Be16(3) + Be16(5) + Be16(0) + Be16(0);
    EXPECT_EQ(requests[0].body.substr(0, expected.size()), expected);
    // Compared inside EXPECT_TRUE, so a mismatch does not print 300,000 bytes of binary data.
    EXPECT_TRUE(requests[0].body.substr(expected.size()) == data);
    EXPECT_EQ(requests[1].command, "CONFIRM");
    EXPECT_EQ(requests[1].body, Be32(17));
    // The confirmation goes out plain, whatever type the print request had.
    EXPECT_EQ(requests[1].type, 0);
}

// Two sizes with four types make eight runs. The precompressed types are left out because the file
// here is not gzip data.
INSTANTIATE_TEST_SUITE_P(AroundTheMemoryLimit, PrintSizes,
                         ::testing::Combine(::testing::Values(std::size_t{300000}, std::size_t{300001}),
                                            ::testing::Values(0, 1, 2, 3)));

TEST_F(Exchange, PrintWithTwoFieldsIsTheGoldenRequest)
{
    WriteFileText(root / "p.prn", "xyz");
    // The print is answered with 0, which means there is no job to confirm; an OK stands ready for
    // a CONFIRM that must not come.
    TransportServer server([](const WireRequest& r) { return r.command == "CONFIRM" ? Text("OK") : Text(Be32(0)); });
    const std::string path = root / "p.prn";
    auto t = Exchange1("PRFILE", "P1\x04" + path, server.Address());
    EXPECT_EQ(t->ReturnValue(), 0);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << "a print answered 0 sends no CONFIRM";
    // With two fields, the 16-bit numbers show the defaults: 0 for the missing third field and 1
    // for the missing fourth. The 32-bit 3 is the length of "xyz".
    const std::string golden = "P1" + std::string(1, '\0') + path + std::string(1, '\0') + std::string(1, '\0') +
                               Be32(3) + Be32(0) + Be32(0) + Be32(0) + Be16(0) + Be16(1) + Be16(0) + Be16(0) + "xyz";
    EXPECT_EQ(requests[0].body, golden);
}

TEST_F(Exchange, PrintFailsWhenItsConfirmationFails)
{
    TransportServer server([](const WireRequest& r) {
        // The print itself succeeds with 17; the failure arises in the second request, through the
        // error number in the header of its answer.
        if (r.command == "CONFIRM") {
            WireAnswer a = Text("NO");
            a.ack_error = 31;
            a.message = "job vanished";
            return a;
        }
        return Text(Be32(17));
    });
    WriteFileText(root / "p.prn", "data");
    auto t = Exchange1("PRFILE", "Q\x04" + (root / "p.prn"), server.Address());
    // The job number 17 is already known at this point, yet it must not be returned: the caller
    // gets 0 and the confirmation's error 31.
    EXPECT_EQ(t->ReturnValue(), 0);
    EXPECT_EQ(t->ErrorCode(), 31);
    // One print and one confirmation: neither is sent again after the failure.
    EXPECT_EQ(server.Count(), 2u);
}

TEST_F(Exchange, ServerErrorsPassThrough)
{
    TransportServer server([](const WireRequest&) {
        WireAnswer a;
        // A number in the answer's header marks the failure. It reaches ErrorCode unchanged, the
        // text reaches GetErrorMsg, and no answer data is kept.
        a.ack_error = 1234;
        a.message = "no such queue";
        return a;
    });
    auto t = Exchange1("LISTQ", "x", server.Address());
    EXPECT_EQ(t->ReturnValue(), 0);
    EXPECT_EQ(t->ErrorCode(), 1234);
    EXPECT_EQ(t->GetErrorMsg(), "no such queue");
    EXPECT_EQ(t->GetAnswerAsPointer(), nullptr);
}

TEST_F(Exchange, RefusedAnswers)
{
    // Lowers the cap to 10000 bytes so that small test bodies pass it; it holds for the body as
    // received and again for the unpacked body.
    root.SetDword(TRANSPORT_SETTINGS_KEY, "MaxAnswerSize", 10000);
    struct Case {
        const char* name;
        WireAnswer answer;
    };
    std::vector<Case> cases;
    {
        WireAnswer a = Text("x");
        // Replaces the announced size. The size includes the 256-byte header, so 100 is impossible
        // and must be refused before a body length is worked out from it.
        a.wire_size = 100;
        cases.push_back({"header size below 256", a});
    }
    {
        WireAnswer a = Text(std::string(20000, 'b'));
        cases.push_back({"body above the cap", a});
    }
    {
        // 50000 equal characters compress to far less than 10000 bytes, so the received size
        // passes and the cap has to act while unpacking.
        WireAnswer a = Text(std::string(50000, 'c'), 2);
        cases.push_back({"unpacks above the cap", a});
    }
    {
        WireAnswer a = Text("short", 2);
        // "short" has five bytes but four are announced; the gzip data is valid, so the comparison
        // of the sizes must catch it.
        a.unc_size = 4;
        cases.push_back({"unpacks to another size than announced", a});
    }
    {
        WireAnswer a;
        a.raw = TransportServer::Encode(Text("corrupt me", 2));
        // Gzip ends with eight bytes, a CRC-32 and the length. The sixth byte from the end lies in
        // the CRC, so the data still unpacks and just the checksum reveals the changed bit.
        a.raw[a.raw.size() - 6] ^= 0x40;
        cases.push_back({"corrupt gzip", a});
    }
    {
        WireAnswer a;
        a.raw = TransportServer::Encode(Text(std::string(2000, 'd'), 2));
        // Cuts off the eight-byte gzip trailer and two bytes of the compressed data before it.
        a.raw.resize(a.raw.size() - 10);
        std::string wire = a.raw;
        const auto size = static_cast<std::int32_t>(wire.size());
        // Bytes 32 to 35 of the header hold the total size. They must match the shortened answer;
        // otherwise the client would wait for the missing bytes and report a lost connection
        // instead of a bad answer.
        a.raw = wire.substr(0, 32) + Be32(size) + wire.substr(36);
        cases.push_back({"truncated gzip", a});
    }
    for (const auto& c : cases) {
        // A new server for each case; its handler refers to the loop's case, and both end with the
        // round.
        TransportServer server([&](const WireRequest&) { return c.answer; });
        auto t = Exchange1("LISTQ", "x", server.Address());
        EXPECT_EQ(t->ReturnValue(), 0) << c.name;
        EXPECT_EQ(t->ErrorCode(), ERR_BAD_ANSWER) << c.name;
        EXPECT_EQ(t->GetAnswerAsPointer(), nullptr) << c.name;
    }
}

TEST_F(Exchange, LostConnectionAndRefusedConnection)
{
    {
        // The server takes the request and closes without a single answer byte, so the loss
        // happens before the header.
        TransportServer server([](const WireRequest&) {
            WireAnswer a;
            a.close_only = true;
            return a;
        });
        auto t = Exchange1("LISTQ", "x", server.Address());
        EXPECT_EQ(t->ReturnValue(), 0);
        EXPECT_EQ(t->ErrorCode(), ERR_CONNECTION_LOST);
    }
    {
        WireAnswer partial;
        // Of 1256 bytes, 600 are sent: the whole header and 344 of the 1000 body bytes. The
        // connection therefore breaks in the middle of the body, after a valid size was read.
        partial.raw = TransportServer::Encode(Text(std::string(1000, 'p'))).substr(0, 600);
        partial.close_after = true;
        TransportServer server([&](const WireRequest&) { return partial; });
        EXPECT_EQ(Exchange1("LISTQ", "x", server.Address())->ErrorCode(), ERR_CONNECTION_LOST);
    }
    // No server is started on this port, so the failure belongs to connecting and has another code
    // than a connection lost later.
    auto t = Exchange1("LISTQ", "x", "127.0.0.1:" + std::to_string(FreeLoopbackPort()));
    EXPECT_EQ(t->ErrorCode(), ERR_CONNECT_FAILED);
}

TEST_F(Exchange, TimeOutHasItsOwnCode)
{
    // Replaces the fixture's 20000 ms before the exchange starts.
    root.SetDword(TRANSPORT_SETTINGS_KEY, "ExchangeTimeout", 700);
    TransportServer server([](const WireRequest&) {
        WireAnswer a;
        a.silent = true;
        return a;
    });
    const auto start = std::chrono::steady_clock::now();
    auto t = Exchange1("LISTQ", "x", server.Address());
    EXPECT_EQ(t->ReturnValue(), 0);
    EXPECT_EQ(t->ErrorCode(), ERR_TIMED_OUT);
    // The bound is wide for slow machines but below the fixture's 20 seconds, so the test also
    // fails if the 700 ms setting is not used.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(Exchange, StopRequestEndsTheWait)
{
    TransportServer server([](const WireRequest&) {
        WireAnswer a;
        a.silent = true;
        return a;
    });
    // Started at once (first argument false). It is declared after the server, so it is destroyed
    // first and the server outlives the exchange.
    TClientThread t(false, "LISTQ", "x", server.Address(), nullptr, ttPlain, 1, 0, "");
    // Waits until the server has the request; the stop then meets the client waiting for an answer
    // and not still connecting.
    ASSERT_TRUE(WaitUntil([&] { return server.Count() == 1; }));
    t.Terminate();
    // Ten seconds is half the exchange's time limit, so an end within it comes from the stop and
    // not from the time-out.
    ASSERT_EQ(t.WaitForEnd(10000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(t.ReturnValue(), 0);
    EXPECT_EQ(t.ErrorCode(), ERR_CANCELLED);
}

TEST_F(Exchange, StopWhileConnectingEndsTheExchange)
{
    // A peer that drops connection attempts, and one that takes the
    // connection but never answers the TLS handshake. The exchange may take
    // a minute; a stop ends it within a slice of 100 ms (10 s here, so that
    // a loaded machine cannot fail it).
    root.SetDword(TRANSPORT_SETTINGS_KEY, "ExchangeTimeout", 60000);
    SilentLoopbackPeer silent;
    ASSERT_TRUE(silent.Ready());
    // This socket listens but nothing here accepts. The system still completes the TCP connection,
    // so the client gets as far as its TLS handshake and waits there.
    platform::Socket mute;
    platform::SocketAddress mute_address;
    ASSERT_TRUE(ListenOnLoopback(mute, mute_address));
    struct Case {
        const char* name;
        const platform::SocketAddress& peer;
        bool tls;
    } cases[] = {{"connect", silent.Address(), false}, {"TLS handshake", mute_address, true}};
    for (const auto& c : cases) {
        // Written in both rounds, because the setting stays in the scratch root from one round to
        // the next.
        root.SetDword(TRANSPORT_SETTINGS_KEY, "UseTLS", c.tls ? 1 : 0);
        TClientThread t(false, "LISTQ", "x", "127.0.0.1:" + std::to_string(c.peer.Port()), nullptr, ttPlain, 1, 0,
                        "");
        // Well inside the connect or the handshake by then.
        platform::Sleep(500);
        t.Terminate();
        // An expectation and not an assertion, so that the TLS case still runs when the connect
        // case fails.
        EXPECT_EQ(t.WaitForEnd(10000), platform::WAIT_OBJECT_0) << c.name;
        EXPECT_EQ(t.ReturnValue(), 0) << c.name;
        EXPECT_EQ(t.ErrorCode(), ERR_CANCELLED) << c.name;
    }
}

TEST_F(Exchange, CommunicateFillsTheResultAndPostsToTheOwner)
{
    TransportServer server([](const WireRequest&) { return Text("OK"); });
    WriteFileText(root / "f", "x");
    platform::Window owner;
    TCommResult result;
    // A value the exchange would not produce, so the 0 found afterwards proves that the result was
    // filled in.
    result.ErrorCode = 99;
    auto t = Communicate("SENDFILE", root / "f", server.Address(), &owner, result, ttCompressedScrambled, 3, 0, "");
    ASSERT_TRUE(t);
    // Read directly after the call without waiting: Communicate must have finished the exchange
    // and filled the result by the time it returns.
    EXPECT_EQ(result.ReturnValue, 1);
    EXPECT_EQ(result.ErrorCode, 0);
    EXPECT_EQ(result.ErrorMsg, "");
    TCommResult copy(result);
    EXPECT_EQ(copy.ReturnValue, 1);
    copy.Clear();
    // Clear leaves the text "0" as the message, not an empty one as after a successful exchange.
    EXPECT_EQ(copy.ErrorMsg, "0");
}

TEST_F(Exchange, CompletionMessageReachesTheOwnerWindow)
{
    class Owner : public platform::Window {
    public:
        platform::WPARAM thread = 0;
        platform::LPARAM value = -1;

    protected:
        platform::LRESULT WndProc(platform::UINT message, platform::WPARAM w, platform::LPARAM l) override
        {
            // The completion message carries the thread object's address in w and the return value
            // in l. Terminate then ends the Run loop below.
            if (message == platform::WM_APP) {
                thread = w;
                value = l;
                Terminate();
                return 0;
            }
            return platform::Window::WndProc(message, w, l);
        }
    } owner;
    TransportServer server([](const WireRequest&) { return Text("55"); });
    TClientThread t(false, "RCMD", "x", server.Address(), &owner, ttPlain, 1, 0, "");
    // If the message never comes, this timer ends Run after 15 seconds; thread and value then keep
    // 0 and -1 and the checks fail instead of the test hanging.
    owner.SetTimer(1, 15000, [&] { owner.Terminate(); });
    owner.Run();
    EXPECT_EQ(owner.thread, reinterpret_cast<platform::WPARAM>(&t));
    EXPECT_EQ(owner.value, 55);
}

TEST_F(Exchange, TlsWithTheTestAuthority)
{
    // Without the variable getenv gives null, and the assertion ends the test before the pointer
    // is used as a string.
    const char* ca = std::getenv("ORVIK_TEST_TLS_CA");
    ASSERT_TRUE(ca) << "scripts/services/start-tls.sh makes the test authority";
    root.SetDword(TRANSPORT_SETTINGS_KEY, "UseTLS", 1);
    // Names the authority that signed the test server's certificate; without it the handshake
    // would fail as in the next test.
    root.SetString(TRANSPORT_SETTINGS_KEY, "TLSCAFile", ca);
    TransportServer server([](const WireRequest&) { return Text("OK"); }, true);
    WriteFileText(root / "f", "secret body");
    auto t = Exchange1("SENDFILE", root / "f", server.Address(), ttScrambled);
    EXPECT_EQ(t->ReturnValue(), 1);
    EXPECT_EQ(t->ErrorCode(), 0);
    ASSERT_EQ(server.Count(), 1u);
    // Scrambling is applied inside the TLS connection, and the server undoes both layers before it
    // compares the body.
    EXPECT_EQ(server.Requests()[0].body, "secret body");
}

TEST_F(Exchange, TlsRefusesAServerOutsideTheTrustedAuthorities)
{
    // The scratch root is new for this test, so no authority file is set and the system's own
    // authorities decide.
    root.SetDword(TRANSPORT_SETTINGS_KEY, "UseTLS", 1);
    // The system's authorities do not know the test authority.
    TransportServer server([](const WireRequest&) { return Text("OK"); }, true);
    WriteFileText(root / "f", "x");
    auto t = Exchange1("SENDFILE", root / "f", server.Address());
    EXPECT_EQ(t->ReturnValue(), 0);
    EXPECT_EQ(t->ErrorCode(), ERR_TLS_FAILED);
    // The handshake must fail before anything of the request is sent, so the file's content never
    // reaches a server that could not prove itself.
    EXPECT_EQ(server.Count(), 0u);
}
