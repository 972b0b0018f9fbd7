// libztaxapi.so as its callers use it: loaded by path with dlopen, its
// functions looked up by their exported names, and every request made to a
// loopback peer that checks the bytes and answers from a table of replies.
#include "taxclient/tests/spooler_peer.h"
#include "taxclient/ztaxapi.h"

#include "platform/base/text.h"
#include "platform/tests/loopback.h"
#include "platform/proc/library.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using namespace std::string_literals;

namespace {

// The library and its exports, loaded once for the whole test program
// after ORVIK_ROOT points at a scratch folder: loading fixes the client
// log folder under it.
struct Ztax {
    // The function pointers below are addresses inside this library, so they may be called only
    // while it stays loaded.
    platform::Library lib;
    ztax_maicomm_fn maicomm = nullptr;
    ztax_maicomm2_fn maicomm2 = nullptr, maicomm2sc = nullptr;
    ztax_maicomm3_fn maicomm3 = nullptr;
    ztax_maicomm4_fn maicomm4 = nullptr, maicomm4sc = nullptr;
    ztax_maicomm4W_fn maicomm4W = nullptr;
    ztax_maicomm5_fn maicomm5 = nullptr, maicomm5sc = nullptr;
    std::string root;
};
// Null until SetUp fills it and null again after TearDown. Tests may use it because googletest
// runs them between the two, but static initialisers must not.
Ztax* Z = nullptr;

class ZtaxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Z = new Ztax;
        // The process id keeps test programs running at the same time out of each other's folders.
        // An earlier process may have had the same id, so the folder is emptied before use.
        Z->root = TestOutFolder() + "/taxclient_exports." + std::to_string(getpid());
        std::filesystem::remove_all(Z->root);
        std::filesystem::create_directories(Z->root);
        // The last argument 1 replaces an inherited ORVIK_ROOT. This has to come before Load,
        // since a later change would not move the log folder.
        setenv("ORVIK_ROOT", Z->root.c_str(), 1);
        // A fatal failure here leaves the pointers below null, and googletest then runs no tests
        // at all, so nothing is called through them.
        ASSERT_EQ(Z->lib.Load(ProgramFile("libztaxapi.so")), 0u) << Z->lib.LoadError();
        // The signature is stated only by the type argument. A symbol looked up by name carries no
        // type, so a mismatched pair would compile and break at the call. Standard-call twins
        // share the type of the function they double.
        Z->maicomm = Z->lib.GetProc<ztax_maicomm_fn>("_maicomm");
        Z->maicomm2 = Z->lib.GetProc<ztax_maicomm2_fn>("_maicomm2");
        Z->maicomm2sc = Z->lib.GetProc<ztax_maicomm2_fn>("maicomm2sc");
        Z->maicomm3 = Z->lib.GetProc<ztax_maicomm3_fn>("_maicomm3");
        Z->maicomm4 = Z->lib.GetProc<ztax_maicomm4_fn>("_maicomm4");
        Z->maicomm4sc = Z->lib.GetProc<ztax_maicomm4_fn>("maicomm4sc");
        Z->maicomm4W = Z->lib.GetProc<ztax_maicomm4W_fn>("_maicomm4W");
        Z->maicomm5 = Z->lib.GetProc<ztax_maicomm5_fn>("_maicomm5");
        Z->maicomm5sc = Z->lib.GetProc<ztax_maicomm5_fn>("maicomm5sc");
    }
    void TearDown() override
    {
        // The path is copied first because it lives inside the object deleted on the next line.
        const std::string root = Z->root;
        delete Z;
        Z = nullptr;
        // With an error code given, a failed clean-up does not throw and cannot turn a finished
        // run into a crash.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};
// Registered while statics are initialised, before main runs the tests. Googletest takes ownership
// of the environment, so nothing here deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new ZtaxEnvironment);

std::string LogFolder()
{
    return Z->root + "/data/Tesk Marlov/ztaxapi";
}

// Finds the log by today's local date, as in "/dll20240305.txt", and reads it afresh on each call.
// The root was emptied at set-up, so the text comes from this run, though not necessarily from the
// calling test.
std::string DayLogText()
{
    const platform::SYSTEMTIME now = platform::GetLocalTime();
    char name[32];
    std::snprintf(name, sizeof name, "/dll%04d%02d%02d.txt", now.wYear, now.wMonth, now.wDay);
    return ReadFileText(LogFolder() + name);
}

// The client's settings key, written for one test and removed after it.
class ClientSettingsKey {
public:
    // The key is deleted here too, so values left by a run that died before its destructor cannot
    // leak in. The result is ignored because the key usually does not exist.
    ClientSettingsKey() { platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kKey); }
    ~ClientSettingsKey() { platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kKey); }
    void Dword(const char* name, std::uint32_t value)
    {
        // A REG_DWORD is stored low byte first whatever the host's byte order: 1000 (0x3E8)
        // becomes E8 03 00 00.
        const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value >> 16),
                                        static_cast<unsigned char>(value >> 24)};
        Set(name, platform::REG_DWORD, std::string(reinterpret_cast<const char*>(bytes), 4));
    }
    void Text(const char* name, const std::string& value)
    {
        // The terminating NUL is part of a REG_SZ value's data and is counted in its size, so "1"
        // is stored as two bytes.
        Set(name, platform::REG_SZ, value + '\0');
    }

private:
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but
    // carries on without the setting.
    void Set(const char* name, platform::DWORD type, const std::string& data)
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kKey, platform::KEY_ALL_ACCESS, &key), 0u);
        ASSERT_EQ(platform::RegSetValueEx(key, name, type, reinterpret_cast<const platform::BYTE*>(data.data()),
                                          static_cast<platform::DWORD>(data.size())),
                  0u);
        platform::RegCloseKey(key);
    }
    static constexpr const char* kKey = "SOFTWARE\\Tesk Marlov\\LevySpooler\\zTaxDll";
};

} // namespace

TEST(ZtaxExports, LoadedByPathEveryExportFoundByItsExactName)
{
    ASSERT_TRUE(Z->lib.Loaded());
    for (const char* name : {"_maicomm", "_maicomm2", "_maicomm3", "_maicomm4", "_maicomm4W", "_maicomm5",
                             "maicomm2sc", "maicomm4sc", "maicomm5sc"})
        EXPECT_NE(Z->lib.GetProcAddress(name), nullptr) << name;
    // Only those: no undecorated twins, nothing of the code inside.
    for (const char* name : {"maicomm2", "_maicomm2sc", "ztax_maicomm2", "RunRequest", "_ZN4ztax10RunRequestERKNS_7RequestE",
                             "_ZN8platform12GetLastErrorEv", "TheEnviron"})
        EXPECT_EQ(Z->lib.GetProcAddress(name), nullptr) << name;
    // Loading wrote its first line.
    EXPECT_NE(DayLogText().find(" DLL_PROCESS_ATTACH\r\n"), std::string::npos);
}

TEST(ZtaxExports, RequestHeaderAndPayloadGoOutAsTheProtocolSays)
{
    // A payload over two pieces, from memory, with a full request form.
    std::string payload;
    // The letters repeat every 26 bytes, which does not divide the 2048-byte piece. The second
    // piece therefore starts at 'U' and the third at 'O', and a lost, repeated or swapped piece
    // changes the text.
    for (int i = 0; i < 5000; ++i)
        payload += static_cast<char>('A' + i % 26);
    // ReplyBytes takes the status, the announced length and the data. Length and data are given
    // separately, so that later tests can make them disagree.
    SpoolerPeer peer({{ReplyBytes(0, 2, "OK")}});
    char out[16] = {};
    int outlen = sizeof out;
    ASSERT_EQ(Z->maicomm4(77, 88, "SALES#Master", peer.Host().c_str(), payload.data(),
                          static_cast<int>(payload.size()), out, &outlen, 7, 1041),
              0);
    EXPECT_EQ(outlen, 2);
    EXPECT_EQ(std::string(out, 2), "OK");
    const std::string r = peer.Request();
    // Fatal, because the checks below read fixed offsets and substr(64) throws on a shorter
    // request.
    ASSERT_GE(r.size(), 64u);
    // The header's numbers are big-endian 32-bit fields: command at 0, payload length at 4, time
    // limit at 52, station at 56 and request at 60. The id fills bytes 8 to 51, padded with NULs,
    // and the payload starts at 64.
    EXPECT_EQ(Be32At(r, 0), 1041);
    EXPECT_EQ(Be32At(r, 4), 5000);
    EXPECT_EQ(r.substr(8, 44), std::string("SALES#Master") + std::string(32, '\0'));
    EXPECT_EQ(Be32At(r, 52), 7);
    EXPECT_EQ(Be32At(r, 56), 77);
    EXPECT_EQ(Be32At(r, 60), 88);
    EXPECT_EQ(r.substr(64), payload);

    // 47 characters of id: 44 reach the peer, the numbers follow them.
    const std::string id47 = std::string(40, 'i') + "JKLMNOP";
    SpoolerPeer peer2({{ReplyBytes(0, 0)}});
    outlen = sizeof out;
    ASSERT_EQ(Z->maicomm3(id47.c_str(), peer2.Host().c_str(), "x", 1, out, &outlen, 9, 2), 0);
    const std::string r2 = peer2.Request();
    // The 44 bytes are the forty 'i' and "JKLM". "NOP" is dropped, and the field then has no
    // terminating NUL.
    EXPECT_EQ(r2.substr(8, 44), id47.substr(0, 44));
    // An ex_command of 2 travels as command 3. This form has no station or request argument, so
    // those fields go out as 0.
    EXPECT_EQ(Be32At(r2, 0), 3);
    EXPECT_EQ(Be32At(r2, 52), 9);
    EXPECT_EQ(Be32At(r2, 56), 0);
    EXPECT_EQ(peer2.Payload(), "x");
}

TEST(ZtaxExports, CommandAndPayloadChoiceTable)
{
    const std::string file = TestOutFolder() + "/ztax_payload." + std::to_string(getpid());
    const std::string file_bytes(4096, 'f'); // exactly two pieces
    WriteFileText(file, file_bytes);
    // Each row gives the call's arguments, its result and what the peer must have seen. A keyword
    // sets the command itself, so QUERY_VERSION sends 4096 even with ex_command 1041.
    struct Case {
        const char* what;
        const char* data;
        int inlen;
        // With inlen 0, text that is no keyword normally names a file. Commands 8000 and 8002 are
        // exceptions: "any text" is neither opened nor sent, and the call succeeds instead of
        // giving ZTAX_ERR_NO_FILE.
        int ex_command;
        int result;
        std::int32_t command;
        // The length announced in the header, kept apart from the payload that arrived because
        // they can differ: command 13 announces 5 bytes but sends only "X".
        std::int32_t length;
        std::string payload;
    } cases[] = {
        {"ex 1 gives 2", "abc", 3, 1, 0, 2, 3, "abc"},
        {"ex 2 gives 3", "abc", 3, 2, 0, 3, 3, "abc"},
        {"ex 0 gives 0", "abc", 3, 0, 0, 0, 3, "abc"},
        {"negative gives 0", "abc", 3, -5, 0, 0, 3, "abc"},
        {"others as they are", "abc", 3, 2047, 0, 2047, 3, "abc"},
        {"QUERY_VERSION overrides", "QUERY_VERSION", 0, 1041, 0, 4096, 0, ""},
        {"QUERY_ALL", "QUERY_ALL", 0, 0, 0, 11, 0, ""},
        {"QUERY_SEIRA", "QUERY_SEIRA", 0, 0, 0, 14, 0, ""},
        {"ISSUE_Z sends X", "ISSUE_Z", 0, 0, 0, 12, 1, "X"},
        {"QRCODE sends X", "QRCODE", 0, 0, 0, 30, 1, "X"},
        {"keywords count only without a length", "QUERY_ALL", 9, 0, 0, 0, 9, "QUERY_ALL"},
        {"keywords are exact", "query_all", 0, 8000, 0, 8000, 0, ""},
        {"8000 without length sends nothing", "any text", 0, 8000, 0, 8000, 0, ""},
        {"8002 likewise", "any text", 0, 8002, 0, 8002, 0, ""},
        {"13 sends X only and fails", "12345", 5, 13, ZTAX_ERR_SEND, 13, 5, "X"},
        {"a named file", file.c_str(), 0, 1024, 0, 1024, 4096, file_bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpoolerPeer peer({{ReplyBytes(0, 0)}});
        char out[8];
        // outlen goes in as the buffer size and comes back as the reply length, so it is set again
        // for each call. Left at 0 by an empty reply, it would turn out into a file name.
        int outlen = sizeof out;
        EXPECT_EQ(Z->maicomm4(0, 0, "ID", peer.Host().c_str(), c.data, c.inlen, out, &outlen, 5, c.ex_command),
                  c.result);
        EXPECT_EQ(peer.Command(), c.command);
        EXPECT_EQ(peer.Length(), c.length);
        EXPECT_EQ(peer.Payload(), c.payload);
    }

    // A file that is not there never reaches the network as a payload.
    SpoolerPeer missing({{ReplyBytes(0, 0)}});
    char out[8];
    int outlen = sizeof out;
    EXPECT_EQ(Z->maicomm3("ID", missing.Host().c_str(), (file + ".none").c_str(), 0, out, &outlen, 5, 1024),
              ZTAX_ERR_NO_FILE);
    EXPECT_EQ(missing.Request(), "") << "nothing was sent";
    std::filesystem::remove(file);
}

TEST(ZtaxExports, DocumentFormsNeverReadANamedFile)
{
    // A document of no bytes whose buffer happens to hold a file's name is
    // sent as an empty document, not as that file.
    const std::string file = TestOutFolder() + "/ztax_secret." + std::to_string(getpid());
    // The file really exists. A form that treated the text as a file name would send these 19
    // bytes, and both the length and the payload check would fail.
    WriteFileText(file, "not for the network");
    for (auto fn : {Z->maicomm2, Z->maicomm2sc}) {
        SpoolerPeer peer({{ReplyBytes(0, 0)}});
        char out[8];
        EXPECT_EQ(fn("INVOICES", peer.Host().c_str(), file.c_str(), 0, out, sizeof out, 5), 0);
        EXPECT_EQ(peer.Command(), 0);
        EXPECT_EQ(peer.Length(), 0);
        EXPECT_EQ(peer.Payload(), "");
    }
    std::filesystem::remove(file);
}

TEST(ZtaxExports, ReplyTable)
{
    struct Case {
        const char* what;
        // The pieces deliberately cut across fields. In one row the 8 header bytes come as 3, 3
        // and 2, and the last piece also carries "hello", so the client must gather a whole header
        // and still keep the data behind it.
        PeerScript peer;
        // One second for the peers that fall silent, because those rows wait the limit out. The
        // others get five, well above the pauses between pieces.
        int timeout;
        int result;
        // outlen starts at 100 and is set once a good header has been read, not when the data is
        // complete. A peer that announces 50 and sends 4 bytes leaves 50. A bad header or a
        // non-zero status leaves 100. After a failure it is therefore no count of bytes received.
        int outlen_after;
        std::string out;
    } cases[] = {
        {"a reply of 40 bytes", {{ReplyBytes(0, 40, std::string(40, 'r'))}}, 5, 0, 40, std::string(40, 'r')},
        {"an empty reply", {{ReplyBytes(0, 0)}}, 5, 0, 0, ""},
        {"the header in three pieces", {{"\0\0\0"s, "\0\0\0"s, "\0\x05"s + "hello"}, 100}, 5, 0, 5, "hello"},
        {"the data in pieces", {{ReplyBytes(0, 6, "ab"), "cd", "ef"}, 50}, 5, 0, 6, "abcdef"},
        {"a peer status", {{ReplyBytes(3, 0)}}, 5, 3, 100, ""},
        {"a negative peer status", {{ReplyBytes(-25, 0)}}, 5, -25, 100, ""},
        {"a reply longer than the buffer", {{ReplyBytes(0, 500, std::string(500, 'x'))}}, 5, ZTAX_ERR_TOO_LONG, 500,
         ""},
        {"a negative length", {{ReplyBytes(0, -4)}}, 5, ZTAX_ERR_HEADER, 100, ""},
        {"data ends early", {{ReplyBytes(0, 100, std::string(8, 'd'))}}, 5, ZTAX_ERR_SHORT, 100, ""},
        {"closed before the header", {{}}, 5, ZTAX_ERR_HEADER, 100, ""},
        {"closed inside the header", {{"\0\0\0\0\0"s}}, 5, ZTAX_ERR_HEADER, 100, ""},
        {"a peer that never answers", {{}, 0, true, true}, 1, ZTAX_ERR_HEADER, 100, ""},
        {"a peer that stops inside the data", {{ReplyBytes(0, 50, "part")}, 0, true, true}, 1, ZTAX_ERR_SHORT, 50, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpoolerPeer peer(c.peer);
        std::string out(100, '\0');
        int outlen = 100;
        EXPECT_EQ(Z->maicomm4sc(1, 2, "Q", peer.Host().c_str(), "body", 4, out.data(), &outlen, c.timeout, 1040),
                  c.result);
        EXPECT_EQ(outlen, c.outlen_after);
        // The buffer is compared only after success; what a failed call leaves in it is not laid
        // down here.
        if (c.result == 0) {
            EXPECT_EQ(out.substr(0, static_cast<std::size_t>(outlen)), c.out);
        }
    }

    // After -10 the needed size is known: the same request with a buffer
    // of that size succeeds.
    SpoolerPeer again({{ReplyBytes(0, 500, std::string(500, 'x'))}});
    std::string big(500, '\0');
    int outlen = 500;
    // A reply exactly as long as the buffer fits, so no room is needed for a terminating NUL.
    EXPECT_EQ(Z->maicomm3("Q", again.Host().c_str(), "b", 1, big.data(), &outlen, 5, 1041), 0);
    EXPECT_EQ(big, std::string(500, 'x'));
}

TEST(ZtaxExports, ReplyIntoAFile)
{
    const std::string target = TestOutFolder() + "/ztax_reply." + std::to_string(getpid());
    {
        SpoolerPeer peer({{ReplyBytes(0, 5000, std::string(5000, 'F'))}});
        int outlen = 0;
        // An outlen of 0 makes out a file name. The cast only satisfies the char* parameter, which
        // is otherwise a buffer to write to.
        ASSERT_EQ(Z->maicomm3("Q", peer.Host().c_str(), "b", 1, const_cast<char*>(target.c_str()), &outlen, 5, 1041),
                  0);
        EXPECT_EQ(outlen, 5000);
        EXPECT_EQ(ReadFileText(target), std::string(5000, 'F'));
    }
    {
        // An empty reply leaves an empty file.
        SpoolerPeer peer({{ReplyBytes(0, 0)}});
        int outlen = 0;
        ASSERT_EQ(Z->maicomm3("Q", peer.Host().c_str(), "b", 1, const_cast<char*>(target.c_str()), &outlen, 5, 1041),
                  0);
        EXPECT_TRUE(std::filesystem::exists(target));
        // The file held 5000 bytes from the block above, so the empty text shows that a reply
        // replaces old contents.
        EXPECT_EQ(ReadFileText(target), "");
    }
    {
        // _maicomm2 with size 0 takes out as the file's name too.
        SpoolerPeer peer({{ReplyBytes(0, 3, "abc")}});
        EXPECT_EQ(Z->maicomm2("Q", peer.Host().c_str(), "b", 1, const_cast<char*>(target.c_str()), 0, 5), 0);
        EXPECT_EQ(ReadFileText(target), "abc");
    }
    {
        // A reply longer than the configured limit is refused before any
        // byte of it is written.
        ClientSettingsKey settings;
        // The library was loaded long before this value is written, so the limit must be read at
        // the request and not at loading. The key goes away at the end of this block, before the
        // next request.
        settings.Dword("MaxReplyLength", 1000);
        // Removed first, so that the check for its absence below can only be about this request.
        std::filesystem::remove(target);
        SpoolerPeer peer({{ReplyBytes(0, 5000, std::string(5000, 'F'))}});
        int outlen = 0;
        EXPECT_EQ(Z->maicomm3("Q", peer.Host().c_str(), "b", 1, const_cast<char*>(target.c_str()), &outlen, 5, 1041),
                  ZTAX_ERR_TOO_LONG);
        EXPECT_EQ(outlen, 5000);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    {
        // A reply file that cannot be made.
        SpoolerPeer peer({{ReplyBytes(0, 3, "abc")}});
        int outlen = 0;
        const std::string bad = TestOutFolder() + "/no/such/folder/reply";
        EXPECT_EQ(Z->maicomm3("Q", peer.Host().c_str(), "b", 1, const_cast<char*>(bad.c_str()), &outlen, 5, 1041),
                  ZTAX_ERR_CREATE);
    }
    std::filesystem::remove(target);
}

TEST(ZtaxExports, DocumentFormsKeepTheCallersSize)
{
    SpoolerPeer peer({{ReplyBytes(0, 40, std::string(40, 'z'))}});
    std::string out(100, '\0');
    // The size is passed by value, so this form cannot hand back the reply length, nor the needed
    // size after ZTAX_ERR_TOO_LONG.
    const int outsize = 100;
    EXPECT_EQ(Z->maicomm2("DOC", peer.Host().c_str(), "job", 3, out.data(), outsize, 5), 0);
    EXPECT_EQ(out.substr(0, 40), std::string(40, 'z'));
    EXPECT_EQ(peer.Command(), 0);

    SpoolerPeer longer({{ReplyBytes(0, 500, std::string(500, 'z'))}});
    EXPECT_EQ(Z->maicomm2("DOC", longer.Host().c_str(), "job", 3, out.data(), 100, 5), ZTAX_ERR_TOO_LONG);

    // _maicomm has no time limit argument; it still works, and a peer that
    // hangs is given up after the configured limit.
    SpoolerPeer plain({{ReplyBytes(0, 2, "ok")}});
    EXPECT_EQ(Z->maicomm("DOC", plain.Host().c_str(), "job", 3, out.data(), 100), 0);
    EXPECT_EQ(Be32At(plain.Request(), 52), 0) << "the header carries the caller's 0";

    ClientSettingsKey settings;
    // Written after the plain request, so it shortens only the wait on the silent peer, from which
    // no header ever comes.
    settings.Dword("MaxWaitSeconds", 1);
    SpoolerPeer silent({{}, 0, true, true});
    EXPECT_EQ(Z->maicomm("DOC", silent.Host().c_str(), "job", 3, out.data(), 100), ZTAX_ERR_HEADER);
}

TEST(ZtaxExports, SendOnlyRequestIsSentWholeAndNotWaitedFor)
{
    // The peer reads the request and then holds on without answering: a
    // client that waited would time out instead.
    SpoolerPeer peer({{}, 0, true, true});
    char out[8];
    // The limit of 30 seconds only matters if the client wrongly waits; it would then return
    // ZTAX_ERR_HEADER.
    EXPECT_EQ(Z->maicomm2("!ABC", peer.Host().c_str(), "payload", 7, out, sizeof out, 30), ZTAX_SENT_NO_REPLY);
    // The "!" is an instruction to the library and is taken off before the id is sent.
    EXPECT_EQ(peer.StringId(), "ABC");
    EXPECT_EQ(peer.Payload(), "payload");
    EXPECT_NE(DayLogText().find("swin_spooler: force_break"), std::string::npos) << DayLogText() << LogFolder();
}

TEST(ZtaxExports, ConnectionFailuresAndHostTexts)
{
    char out[8];
    int outlen = sizeof out;
    // No string id: verbose mode only, no network at all.
    EXPECT_EQ(Z->maicomm4(0, 0, nullptr, "127.0.0.1:1", "x", 1, out, &outlen, 1, 0), 0);
    EXPECT_EQ(Z->maicomm4W(0, 0, nullptr, u"127.0.0.1:1", u"x", 1, nullptr, &outlen, 1, 0), 0);

    const std::uint16_t port = FreeLoopbackPort();
    const std::string refused = "127.0.0.1:" + std::to_string(port);
    // Socket errors carry Windows numbers on this platform too, so a refused connection gives
    // 200000 + 10061 = 210061.
    EXPECT_EQ(Z->maicomm3("Q", refused.c_str(), "x", 1, out, &outlen, 5, 0), ZTAX_CONNECT_ERROR + 10061);
    EXPECT_NE(DayLogText().find("connect(to 127.0.0.1, port " + std::to_string(port) + ") error 10061"),
              std::string::npos);
    // A host ending in ":" asks for port 0, which nobody serves.
    EXPECT_EQ(Z->maicomm3("Q", "127.0.0.1:", "x", 1, out, &outlen, 5, 0), ZTAX_CONNECT_ERROR + 10061);
    // Digits after the ":" only.
    EXPECT_EQ(Z->maicomm3("Q", (refused + "abc").c_str(), "x", 1, out, &outlen, 5, 0), ZTAX_CONNECT_ERROR + 10061);
    // The .invalid top-level domain is reserved and never resolves, so the lookup fails on any
    // network.
    EXPECT_EQ(Z->maicomm3("Q", "no-such-host.invalid:20004", "x", 1, out, &outlen, 5, 0), ZTAX_ERR_HOST);
    // 256 characters is the shortest host text that is refused. A null host gives the same result.
    EXPECT_EQ(Z->maicomm3("Q", std::string(256, 'h').c_str(), "x", 1, out, &outlen, 5, 0), ZTAX_ERR_START);
    EXPECT_EQ(Z->maicomm3("Q", nullptr, "x", 1, out, &outlen, 5, 0), ZTAX_ERR_START);
}

TEST(ZtaxExports, EveryStepHasATimeLimit)
{
    // Sending: a peer that reads nothing while the buffers fill.
    {
        // Only the third script value differs from the silent peers above: this one does not read
        // the request either.
        SpoolerPeer deaf({{}, 0, false, true});
        // The payload must exceed what the socket buffers of both ends can hold. A small one would
        // be taken by the kernel, and sending would succeed although nobody reads.
        const std::string flood(64 * 1024 * 1024, 'p');
        char out[8];
        int outlen = sizeof out;
        EXPECT_EQ(Z->maicomm4(0, 0, "BIG", deaf.Host().c_str(), flood.data(), static_cast<int>(flood.size()), out,
                              &outlen, 1, 0),
                  ZTAX_ERR_SEND);
    }
    // Connecting: a listener whose queue is full never answers the handshake.
    platform::Socket full;
    platform::SocketAddress bound;
    ASSERT_TRUE(ListenOnLoopback(full, bound, 0));
    // Keeps the sockets open while the client tries. Closing them could free places in the queue.
    std::vector<platform::Socket> queued;
    for (int i = 0; i < 4; ++i) {
        platform::Socket s;
        s.Create(platform::AddressFamily::IPv4);
        // The result is ignored: the first attempts may succeed and later ones time out, and
        // either way the queue ends up full.
        s.Connect(bound, 200);
        queued.push_back(std::move(s));
    }
    char out[8];
    int outlen = sizeof out;
    const std::string host = "127.0.0.1:" + std::to_string(bound.Port());
    EXPECT_EQ(Z->maicomm3("Q", host.c_str(), "x", 1, out, &outlen, 1, 0), ZTAX_CONNECT_ERROR + 10060);
}

TEST(ZtaxExports, SplitFormCutsAtTheFirstSemicolon)
{
    for (auto fn : {Z->maicomm5, Z->maicomm5sc}) {
        SpoolerPeer peer({{ReplyBytes(0, 8, "OK;12;34")}});
        char out[32] = {};
        int outlen = sizeof out;
        char dst[32] = {};
        ASSERT_EQ(fn(0, 0, "Q", peer.Host().c_str(), "QUERY_ALL", 0, out, &outlen, dst, 5, 0), 0);
        // dst is NUL-terminated and has no size argument, so the caller must make it large enough
        // for the text before the ";". outlen counts only the rest: 8 bytes less "OK" and the
        // separator leave 5.
        EXPECT_STREQ(dst, "OK");
        EXPECT_EQ(outlen, 5);
        EXPECT_EQ(std::string(out, 5), "12;34");

        SpoolerPeer plain({{ReplyBytes(0, 6, "NOSEMI")}});
        // The first call cut outlen to 5, and the 6-byte reply would then be refused as too long.
        outlen = sizeof out;
        EXPECT_EQ(fn(0, 0, "Q", plain.Host().c_str(), "QUERY_ALL", 0, out, &outlen, dst, 5, 0), ZTAX_NO_SEPARATOR);
        EXPECT_EQ(outlen, 6);
    }
}

TEST(ZtaxExports, WideFormConvertsIso8859_7BothWays)
{
    // αβγ in ISO 8859-7.
    SpoolerPeer peer({{ReplyBytes(0, 3, "\xE1\xE2\xE3")}});
    char16_t out[16] = {};
    int outlen = 16;
    const std::u16string host = platform::WideFromUtf8(peer.Host());
    ASSERT_EQ(Z->maicomm4W(1, 2, u"ΤΑΜ", host.c_str(), u"Δ€x", 3, out, &outlen, 5, 0), 0);
    EXPECT_EQ(outlen, 3);
    EXPECT_EQ(std::u16string(out, 3), u"αβγ");
    EXPECT_EQ(peer.StringId(), "\xD4\xC1\xCC");
    // The euro sign tells the code pages apart: it is A4 in ISO 8859-7 but 80 in code page 1253.
    EXPECT_EQ(peer.Payload(), "\xC4\xA4x");

    // A text longer than its length does not fit its buffer.
    SpoolerPeer unused({{ReplyBytes(0, 0)}});
    const std::u16string host2 = platform::WideFromUtf8(unused.Host());
    outlen = 16;
    // Here the code reports the failed conversion, not a request that went out, and outlen keeps
    // the caller's 16.
    EXPECT_EQ(Z->maicomm4W(0, 0, u"Q", host2.c_str(), u"ABCD", 2, out, &outlen, 5, 0), ZTAX_SENT_NO_REPLY);
    EXPECT_EQ(outlen, 16);
}

TEST(ZtaxExports, CaptureFollowsTheRegistryForEveryRequest)
{
    // Lists the .bin and .txt files in the log folder, leaving out day logs by their "dll" prefix.
    // A folder that cannot be read gives an empty list through the error code instead of an
    // exception.
    const auto captures = [] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(LogFolder(), ec))
            if (e.path().extension() == ".bin" || e.path().extension() == ".txt")
                if (e.path().filename().string().rfind("dll", 0) != 0)
                    names.push_back(e.path().string());
        return names;
    };
    for (const std::string& f : captures())
        std::filesystem::remove(f);

    ClientSettingsKey settings;
    char out[8];
    int outlen = sizeof out;
    {
        // Stored as text, the switch is off.
        settings.Text("NeedCapture", "1");
        SpoolerPeer peer({{ReplyBytes(0, 0)}});
        ASSERT_EQ(Z->maicomm4(0, 0, "Q", peer.Host().c_str(), "QUERY_ALL", 0, out, &outlen, 5, 0), 0);
        EXPECT_TRUE(captures().empty());
    }
    // Replaces the text value of the same name. Only the type differs in kind, and only the number
    // switches capture on.
    settings.Dword("NeedCapture", 1);
    {
        // A request that cannot connect captures nothing.
        const std::string refused = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
        EXPECT_GT(Z->maicomm4(0, 0, "Q", refused.c_str(), "QUERY_ALL", 0, out, &outlen, 5, 0), ZTAX_CONNECT_ERROR);
        EXPECT_TRUE(captures().empty());
    }
    {
        SpoolerPeer peer({{ReplyBytes(0, 0)}});
        // The empty reply above set outlen to 0, which would make out a file name. This 8 is also
        // the bufsize expected in the captured line.
        outlen = sizeof out;
        ASSERT_EQ(Z->maicomm4(3, 4, "!CAP", peer.Host().c_str(), "QUERY_ALL", 0, out, &outlen, 6, 5),
                  ZTAX_SENT_NO_REPLY);
    }
    const std::vector<std::string> files = captures();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& f : files) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        // The mask drops the file-type bits. Captures hold request data, so only the owner may
        // read or write them.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".bin") == 0) {
            // The capture keeps the data the caller passed, although a QUERY_ALL request sends no
            // payload.
            EXPECT_EQ(ReadFileText(f), "QUERY_ALL");
            EXPECT_NE(f.find("_0.bin"), std::string::npos);
        } else {
            const std::string line = ReadFileText(f);
            // The socket number after "sd=" varies, so the comparison starts at " stationId" and
            // runs to the end, which also rules out a line break. The id appears without its "!",
            // and ex_command is the caller's 5, not the command the keyword chose.
            EXPECT_EQ(line.substr(line.find(" stationId")),
                      " stationId=3 requestId=4 stringId=CAP inlen=0 bufsize=8 timeout=6 ex_command=5");
            EXPECT_EQ(line.rfind("sd=", 0), 0u);
        }
    }
}
