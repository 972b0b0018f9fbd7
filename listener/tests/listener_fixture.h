// The listener tested as the process it is: a scratch ORVIK_ROOT and data
// folder, a registry fixture with a free port, spool, hand-off and
// scan-meta folders and a few document and database definitions, the
// program started from the build tree, and clients that talk to it through
// the spooler client library (as other machines' processors do) or over a
// raw socket (for the framing cases).
#pragma once

#include "platform/base/text.h"
#include "platform/net/socket.h"
#include "platform/proc/library.h"
#include "platform/tests/loopback.h"
#include "platform/tests/scratch.h"
#include "support/tests/program_fixture.h"
#include "taxclient/tests/spooler_peer.h"
#include "taxclient/ztaxapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The spooler client library, loaded once per test program with its own
// log folder (loading fixes it under the ORVIK_ROOT of that moment).
struct ListenerClient {
    platform::Library lib;
    ztax_maicomm2_fn maicomm2 = nullptr;
    ztax_maicomm3_fn maicomm3 = nullptr;
    ztax_maicomm4_fn maicomm4 = nullptr;
    std::string root;

    static ListenerClient& Get()
    {
        static ListenerClient* client = [] {
            auto* c = new ListenerClient;
            c->root = TestOutFolder() + "/listener_client." + std::to_string(getpid());
            std::filesystem::create_directories(c->root);
            EnvVar root("ORVIK_ROOT", c->root.c_str());
            EXPECT_EQ(c->lib.Load(ProgramFile("libztaxapi.so")), 0u) << c->lib.LoadError();
            c->maicomm2 = c->lib.GetProc<ztax_maicomm2_fn>("_maicomm2");
            c->maicomm3 = c->lib.GetProc<ztax_maicomm3_fn>("_maicomm3");
            c->maicomm4 = c->lib.GetProc<ztax_maicomm4_fn>("_maicomm4");
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(TestOutFolder() + "/listener_client." + std::to_string(getpid()), ec);
            });
            return c;
        }();
        return *client;
    }
};

// A REGEDIT4 string value: backslashes and quotes escaped.
inline std::string RegText(const std::string& value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

inline std::string RegDword(std::uint32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

// The version text the build gives the programs ("1.0.0.1").
inline std::string BuildVersionText()
{
    return std::to_string(ORVIK_VERSION_MAJOR) + "." + std::to_string(ORVIK_VERSION_MINOR) + "." +
           std::to_string(ORVIK_VERSION_PATCH) + "." + std::to_string(ORVIK_VERSION_BUILD);
}

// A 64-byte request header.
inline std::string Header(std::int32_t action, std::int32_t length, const std::string& text,
                          const std::string& tail = std::string(12, '\0'))
{
    std::string h = Be32(action) + Be32(length) + text.substr(0, 44);
    h.resize(52, '\0');
    h += tail.substr(0, 12);
    h.resize(64, '\0');
    return h;
}

class ListenerTest : public ProgramTest {
protected:
    static constexpr const char* kBase = "HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik";

    void SetUp() override
    {
        ProgramTest::SetUp();
        port_ = FreeLoopbackPort();
        for (const char* f : {"spool", "rdbms", "scanmeta", "files"})
            std::filesystem::create_directories(scratch_ / f);
    }

    void TearDown() override
    {
        if (program_.Started() && !program_.HasEnded()) {
            EXPECT_EQ(CloseProgram("Orviklis.Exe"), 0);
        }
        ProgramTest::TearDown();
    }

    // The settings every test starts from; extra_values go into the base
    // key, extra_keys after it.
    std::string Registry(const std::string& extra_values = "", const std::string& extra_keys = "") const
    {
        std::string r = "REGEDIT4\r\n\r\n[" + std::string(kBase) + "]\r\n";
        r += "\"ListenPort\"=" + RegDword(port_) + "\r\n";
        r += "\"TcpTimeout\"=" + RegDword(2) + "\r\n";
        r += "\"TempAscii\"=" + RegText(Spool()) + "\r\n";
        r += "\"RdbmsTempDir\"=" + RegText(scratch_ / "rdbms") + "\r\n";
        r += "\"ScanMetaDir\"=" + RegText(ScanMeta()) + "\r\n";
        r += extra_values;
        r += "\r\n[" + std::string(kBase) + "\\maps\\1]\r\n\"Alias\"=\"INVOICES\"\r\n";
        r += "\r\n[" + std::string(kBase) + "\\maps\\1\\Master]\r\n\"Printer\"=\"Front\"\r\n";
        r += "\r\n[" + std::string(kBase) + "\\maps\\1\\cp2]\r\n\"Printer\"=\"Back\"\r\n";
        r += "\r\n[" + std::string(kBase) + "\\maps\\7]\r\n\"Alias\"=" + RegText(platform::G("Δελτία")) + "\r\n";
        r += "\r\n[" + std::string(kBase) + "\\maps\\7\\Master]\r\n\"Aname\"=\"Receipt\"\r\n";
        r += "\r\n[" + std::string(kBase) + "\\ADO\\2]\r\n\"AdoAlias\"=\"archive\"\r\n\"dbType\"=\"mysql\"\r\n";
        r += extra_keys;
        return r;
    }

    // Imports the registry and starts the listener; waits for its start
    // line.
    void Start(const std::string& registry)
    {
        ImportRegistry(registry);
        StartProgram("orviklis");
        ASSERT_TRUE(WaitLog("Orviklis.Exe temp ascii: ")) << DayLog();
    }
    // The start line is written once the server listens.
    void StartListening(const std::string& extra_values = "", const std::string& extra_keys = "")
    {
        Start(Registry(extra_values, extra_keys));
    }

    // True when the port takes connections.
    bool Listening() const
    {
        platform::Socket s;
        platform::SocketAddress to;
        platform::SocketAddress::FromText("127.0.0.1", port_, to);
        return s.Create(platform::AddressFamily::IPv4) == 0 && s.Connect(to, 2000) == 0;
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Spool() const { return scratch_ / "spool"; }
    std::string ScanMeta() const { return scratch_ / "scanmeta"; }
    std::string Handoff(int n) const { return scratch_ / ("rdbms/" + std::to_string(n)); }
    std::string SpoolFile(int definition, const std::string& name) const
    {
        return Spool() + "/" + std::to_string(definition) + "/" + name;
    }
    static std::string JobName(int number, const std::string& ext = ".txt")
    {
        char n[32];
        std::snprintf(n, sizeof n, "orvik_%010d", number);
        return n + ext;
    }

    // One raw exchange: connects (from the given local address when one is
    // given), sends the bytes, half-closes when asked, and reads whatever
    // comes back until the listener closes (at most limit_ms).
    std::string Raw(const std::string& bytes, bool half_close = true, const char* from = nullptr,
                    int limit_ms = 20000) const
    {
        platform::Socket s;
        platform::SocketAddress to;
        platform::SocketAddress::FromText("127.0.0.1", port_, to);
        EXPECT_EQ(s.Create(platform::AddressFamily::IPv4), 0u);
        if (from) {
            platform::SocketAddress local;
            platform::SocketAddress::FromText(from, 0, local);
            EXPECT_EQ(s.Bind(local), 0u);
        }
        if (s.Connect(to, 5000) != 0) {
            ADD_FAILURE() << "no connection";
            return {};
        }
        if (!bytes.empty()) {
            EXPECT_EQ(s.SendAll(bytes.data(), bytes.size(), 10000), 0u);
        }
        if (half_close)
            s.Shutdown(platform::SD_SEND);
        std::string reply;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        char buf[8192];
        while (std::chrono::steady_clock::now() < end) {
            platform::DWORD error = 0;
            const long n = s.Receive(buf, sizeof buf, 200, error);
            if (n > 0)
                reply.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || error != platform::WSAETIMEDOUT)
                break;
        }
        return reply;
    }

    static std::string Status(std::int32_t status) { return Be32(status) + Be32(0); }

    ListenerClient& Client() { return ListenerClient::Get(); }

    std::uint16_t port_ = 0;
};
