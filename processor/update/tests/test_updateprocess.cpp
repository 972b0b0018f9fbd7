// Update requests of the running processor: local copies from this
// machine's update-service list, and fetches from another machine's real
// listener (its own ORVIK_ROOT and registry, on a loopback port) through the
// real spooler client library. Every run ends with a request whose
// published source is missing, so that its line in the day log tells that a
// run went past all the others.
#include "platform/ipc/named_event.h"
#include "platform/net/acceptor.h"
#include "platform/tests/loopback.h"
#include "processor/tests/listener_process.h"
#include "processor/tests/processor_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

const char kName[] = "Orvikex.Exe";

// A peer that takes connections and never says a word, until it goes.
class SilentPeer {
public:
    SilentPeer()
    {
        platform::Socket listening;
        EXPECT_TRUE(ListenOnLoopback(listening, bound_));
        acceptor_ = std::make_unique<platform::TcpAcceptor>(std::move(listening),
                                                            platform::PeerAllowList::LocalNetworks(), 0);
        thread_ = std::thread([this] {
            for (;;) {
                platform::Socket client;
                platform::SocketAddress peer;
                if (acceptor_->Next(client, peer) != platform::TcpAcceptor::Result::Accepted)
                    return;
                std::lock_guard<std::mutex> lock(mutex_);
                held_.push_back(std::move(client));
            }
        });
    }
    ~SilentPeer()
    {
        acceptor_->Stop();
        thread_.join();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(bound_.Port()); }
    std::size_t Accepted() const { return acceptor_->Active(); }

    // Waits until count connections came; false after the limit.
    bool WaitAccepted(std::size_t count, int limit_ms = 20000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (Accepted() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    platform::SocketAddress bound_;
    std::unique_ptr<platform::TcpAcceptor> acceptor_;
    std::mutex mutex_;
    std::vector<platform::Socket> held_;
    std::thread thread_;
};

class UpdateProcess : public ProcessorTest {
protected:
    // Runs every second; the sentinel request last in every run.
    void SeedRequests(const std::vector<std::string>& published, const std::vector<std::string>& requests)
    {
        std::vector<std::string> lines = {Key(""), Dw("file_upd_ms", 1000), Key("UpdService"),
                                          Sz("SENTINEL", Missing())};
        lines.insert(lines.end(), published.begin(), published.end());
        lines.push_back(Key("UpdRequest"));
        lines.insert(lines.end(), requests.begin(), requests.end());
        lines.push_back(Sz("file_sentinel", scratch_ / "zz-sentinel.xml"));
        lines.push_back(Sz("key_sentinel", "SENTINEL@localhost"));
        Seed(lines);
    }

    void StartProcessor()
    {
        StartProgram("orvikex");
        ASSERT_TRUE(WaitLog("Did start ")) << DayLog();
    }

    std::string Missing() const { return scratch_ / "missing-source.xml"; }
    std::string SentinelLine() const { return "Could not open file " + Missing() + ", error 2"; }
    int Runs() const { return CountLog(SentinelLine()); }
    // Waits until more runs have gone past their last request.
    bool WaitRuns(int more, int from)
    {
        return WaitLog(SentinelLine(), 30000, from + more);
    }

    // A file under the test's folder, its folders made.
    std::string File(const std::string& name, const std::string& content)
    {
        const std::string path = scratch_ / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileText(path, content);
        return path;
    }
    // Moves the file's last-write time by the hours.
    static void Shift(const std::string& path, int hours)
    {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(hours));
    }
    // A file's last-write time as the system keeps it.
    static std::filesystem::file_time_type Time(const std::string& path)
    {
        return std::filesystem::last_write_time(path);
    }
    std::string Dest(const std::string& name) const { return scratch_ / ("dest/" + name); }

    // No file of the folder (and its subfolders) is left over from a copy.
    ::testing::AssertionResult NoTemporaryFiles(const std::string& folder) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".tmp")
                return ::testing::AssertionFailure() << "left over: " << entry.path();
        return ::testing::AssertionSuccess();
    }
};

std::string Pattern(std::size_t size, char first)
{
    std::string s;
    for (std::size_t i = 0; i < size; ++i)
        s += static_cast<char>(first + i % 23);
    return s;
}

} // namespace

TEST_F(UpdateProcess, LocalRequestsCopyThePublishedFileOnlyWhenItIsNewer)
{
    const std::string forms = File("published/forms.xml", "<form>1</form>");
    const std::string esc = File("published/generic.esc", "escapes");
    const std::string newer = File("dest/newer.xml", "mine, newer");
    Shift(newer, 1);
    const std::string older = File("dest/older.esc", "mine, older");
    Shift(older, -1);
    SeedRequests({Sz("FORMS", forms), Sz("ESC", esc)},
                 {Sz("file_deep", Dest("new/deeper/form.xml")), Sz("key_deep", "FORMS@LocalHost"),
                  Sz("file_newer", newer), Sz("key_newer", "FORMS@localhost"),
                  // An empty server is this machine too.
                  Sz("file_older", older), Sz("key_older", "ESC@"),
                  // No at sign: no service, nothing to do.
                  Sz("file_noat", Dest("noat.xml")), Sz("key_noat", "FORMS"),
                  Sz("file_unpublished", Dest("unpublished.xml")), Sz("key_unpublished", "NOPE@localhost")});
    StartProcessor();
    ASSERT_TRUE(WaitRuns(1, 0)) << DayLog();

    EXPECT_EQ(ReadFileText(Dest("new/deeper/form.xml")), "<form>1</form>");
    EXPECT_EQ(Time(Dest("new/deeper/form.xml")), Time(forms)) << "a copy keeps the source's time";
    EXPECT_EQ(ReadFileText(newer), "mine, newer");
    EXPECT_EQ(ReadFileText(older), "escapes");
    EXPECT_FALSE(Exists(Dest("noat.xml")));
    EXPECT_FALSE(Exists(Dest("unpublished.xml")));

    // An unchanged source is not copied again; a changed one is.
    const auto copied = Time(Dest("new/deeper/form.xml"));
    WriteFileText(Dest("new/deeper/form.xml"), "<form>1</form> edited here");
    std::filesystem::last_write_time(Dest("new/deeper/form.xml"), copied);
    ASSERT_TRUE(WaitRuns(2, Runs()));
    EXPECT_EQ(ReadFileText(Dest("new/deeper/form.xml")), "<form>1</form> edited here");
    WriteFileText(forms, "<form>2</form>");
    ASSERT_TRUE(WaitRuns(2, Runs()));
    EXPECT_EQ(ReadFileText(Dest("new/deeper/form.xml")), "<form>2</form>");
    EXPECT_EQ(ReadFileText(newer), "mine, newer");

    EXPECT_EQ(CountLog("Could not open file "), Runs()) << "only the sentinel fails";
    EXPECT_EQ(CountLog("Failed to copy"), 0);
    EXPECT_TRUE(NoTemporaryFiles(scratch_ / "dest"));
    EXPECT_EQ(CloseProgram(kName), 0);
}

TEST_F(UpdateProcess, RemoteRequestsFetchNewerFilesWholeFromAnotherMachinesListener)
{
    const std::string big = File("remote/big.xml", Pattern(5000, 'a'));
    const std::string small = File("remote/small.xml", Pattern(100, 'A'));
    const std::string empty = File("remote/empty.xml", "");
    ListenerProcess listener(scratch_ / "listener");
    listener.Start({Key("UpdService"), Sz("BIG", big), Sz("SMALL", small), Sz("EMPTY", empty),
                    Sz("GONE", scratch_ / "remote/gone.xml")});
    const std::string at = "@" + listener.Host();

    const std::string old_small = File("dest/small.xml", "mine, older");
    Shift(old_small, -1);
    const std::string kept = File("dest/kept.xml", "mine, newer");
    Shift(kept, 1);
    const std::string gone = File("dest/gone.xml", "mine, older");
    Shift(gone, -1);
    const std::string emptied = File("dest/empty.xml", "mine, older");
    Shift(emptied, -1);
    SeedRequests({}, {Sz("file_big", Dest("remote/sub/big.xml")), Sz("key_big", "BIG" + at),
                      Sz("file_small", old_small), Sz("key_small", "SMALL" + at),
                      Sz("file_kept", kept), Sz("key_kept", "BIG" + at),
                      // The remote cannot open the file: its time is 0 and its
                      // content no bytes at all.
                      Sz("file_gone", gone), Sz("key_gone", "GONE" + at),
                      Sz("file_gonenew", Dest("gone-new.xml")), Sz("key_gonenew", "GONE" + at),
                      // A newer file with no bytes cannot be told from one
                      // that could not be opened.
                      Sz("file_empty", emptied), Sz("key_empty", "EMPTY" + at)});
    StartProcessor();
    ASSERT_TRUE(WaitRuns(1, 0)) << DayLog();

    EXPECT_EQ(ReadFileText(Dest("remote/sub/big.xml")), Pattern(5000, 'a'));
    EXPECT_EQ(ReadFileText(old_small), Pattern(100, 'A'));
    EXPECT_EQ(ReadFileText(kept), "mine, newer");
    EXPECT_EQ(ReadFileText(gone), "mine, older");
    EXPECT_FALSE(Exists(Dest("gone-new.xml")));
    EXPECT_EQ(ReadFileText(emptied), "mine, older");
    EXPECT_TRUE(LogHasInOrder({"maicomm2(" + listener.Host() + ") sent no bytes for EMPTY, " + emptied +
                               " left as it was"}));
    EXPECT_TRUE(LogHasInOrder({"maicomm2(" + listener.Host() + ") sent no bytes for GONE, " + Dest("gone-new.xml") +
                               " left as it was"}));
    // A file of more than 128 bytes is asked for a second time, with a
    // buffer of its size; a small one once.
    const std::string big_content = "action=1041 btot=1 str=BIG";
    EXPECT_EQ(listener.CountLog(big_content), 2) << listener.DayLog();
    EXPECT_EQ(listener.CountLog("action=1041 btot=1 str=SMALL"), 1);
    EXPECT_TRUE(listener.WaitLog("Could not open file " + scratch_ / "remote/gone.xml" + ", error 2"));

    // The copies here are newer now: the next runs ask only for the times.
    const int runs = Runs();
    ASSERT_TRUE(WaitRuns(2, runs));
    EXPECT_EQ(listener.CountLog(big_content), 2);
    EXPECT_EQ(listener.CountLog("action=1041 btot=1 str=SMALL"), 1);

    // A changed remote file is fetched again.
    WriteFileText(big, Pattern(6000, 'b'));
    ASSERT_TRUE(WaitRuns(2, Runs()));
    EXPECT_EQ(ReadFileText(Dest("remote/sub/big.xml")), Pattern(6000, 'b'));
    EXPECT_EQ(listener.CountLog(big_content), 4);

    EXPECT_EQ(CountLog("error"), CountLog(SentinelLine())) << DayLog();
    EXPECT_TRUE(NoTemporaryFiles(scratch_ / "dest"));
    EXPECT_EQ(CloseProgram(kName), 0);
}

TEST_F(UpdateProcess, ASilentPeerHoldsUpNeitherTheReloadNorTheClose)
{
    SilentPeer silent;
    // Nothing listens on a port that was free a moment ago.
    const std::string refused = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    SeedRequests({}, {Sz("file_a", Dest("a.xml")), Sz("key_a", "FORM@" + refused), Sz("file_b", Dest("b.xml")),
                      Sz("key_b", "FORM@" + silent.Host())});
    StartProcessor();

    // A failed request costs that request only: the run goes on to the
    // silent peer, which holds it.
    ASSERT_TRUE(silent.WaitAccepted(1)) << DayLog();
    EXPECT_EQ(CountLog("_maicomm2(" + refused + ") returned with error 210061"), 1) << DayLog();

    // A reload goes through while the request waits for its answer.
    ASSERT_EQ(platform::SetNamedEvent("Global\\EV_Orvikex.Exe"), 0u);
    ASSERT_TRUE(WaitLog("Did start 1 threads", 20000, 2)) << DayLog();
    const std::string stalled = "_maicomm2(" + silent.Host() + ") returned with error -8";
    EXPECT_EQ(CountLog(stalled), 0) << "the request was still waiting";

    // So does the close: the run ends after the step it is in.
    EXPECT_EQ(CloseProgram(kName), 0);
    EXPECT_TRUE(LogHasInOrder({"About to close...", stalled, "Orvikex.Exe quit!"}));
    EXPECT_EQ(Runs(), 0) << "the run ended without going on";
    EXPECT_FALSE(Exists(Dest("a.xml")));
    EXPECT_FALSE(Exists(Dest("b.xml")));
}

TEST_F(UpdateProcess, BelowOneSecondTheTimerNeverRunsEvenAfterAReloadRaisesIt)
{
    SeedRequests({}, {});
    Seed({Dw("file_upd_ms", 999)});
    StartProcessor();
    Seed({Dw("file_upd_ms", 1000)});
    ASSERT_EQ(platform::SetNamedEvent("Global\\EV_Orvikex.Exe"), 0u);
    ASSERT_TRUE(WaitLog("Did start 1 threads", 20000, 2)) << DayLog();
    // Longer than the interval the reload would have set.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Runs(), 0);
    EXPECT_EQ(CloseProgram(kName), 0);
}
