// The update check against a loopback fake of the maker's update service,
// and the updater's registration file.
#include "support/environ/updcheck.h"

#include "platform/proc/application.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/tests/loopback_http.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::G;

namespace {

// Texts of the message boxes in the order shown. It is a global because the presenter is a plain
// function pointer and cannot carry state of its own.
std::vector<std::string> g_shown;
int RecordMessage(platform::HWND, const std::string& text, const std::string&, unsigned)
{
    g_shown.push_back(text);
    // Answering at once keeps the code under test from waiting for an operator.
    return platform::IDOK;
}

// The update service: answers every query with the status and body set.
class FakeUpdateService {
public:
    FakeUpdateService()
    {
        // The handler runs on a server thread while the test sets answers and reads targets, so
        // the status, body and target list are touched only under the mutex. It is registered
        // before serving starts, so no request can arrive without a route.
        server_.Get("/myweb/zupdate.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            targets_.push_back(req.target);
            res.status = status_;
            res.set_content(body_, "text/plain");
        });
        runner_.Start();
    }
    int Port() const { return runner_.Port(); }
    void Answer(int status, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        body_ = body;
    }
    // Returns a copy made under the lock, so the caller can inspect it while the server goes on
    // appending.
    std::vector<std::string> Targets()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return targets_;
    }

private:
    httplib::Server server_;
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    std::vector<std::string> targets_;
    // Last, so that serving stops before the state its handlers use goes.
    LoopbackHttp runner_{server_};
};

void SetWebHost(const std::string& host)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    // The true flag creates the key if it is absent. A failed ASSERT here returns from this helper
    // only, and the calling test carries on.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
    reg.WriteString("WebHost", host);
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVIK_ROOT", scratch_.Path().c_str(), 1);
        // The fake is a member, so it is already serving and its port is known by the time SetUp
        // runs.
        SetWebHost("http://127.0.0.1:" + std::to_string(service_.Port()));
        g_shown.clear();
        // The application object outlives the fixture, so its presenter is saved here and put back
        // in TearDown.
        saved_ = platform::App().Presenter;
        platform::App().Presenter = RecordMessage;
    }
    void TearDown() override { platform::App().Presenter = saved_; }

    ScratchFolder scratch_;
    FakeUpdateService service_;
    platform::MessageBoxPresenter saved_ = nullptr;
};

} // namespace

TEST_F(UpdateCheck, AsksForTheProgramByItsQuery)
{
    service_.Answer(200, "OK[0]=5.1.0.12\r\n");
    std::string version, error;
    ASSERT_TRUE(QueryMaxVersion("orvik", version, &error)) << error;
    // One call must make exactly one request, without retries or a probe beforehand.
    ASSERT_EQ(service_.Targets().size(), 1u);
    // The target is compared as it was received, query included, so the order of the parameters
    // and the unescaped brackets are part of what is checked.
    EXPECT_EQ(service_.Targets()[0],
              "/myweb/zupdate.php?f=qrymaxver&pcid=0&prog[]=orvik&version[]=1&serial[]=GENERIC");
}

TEST_F(UpdateCheck, AnswerCases)
{
    const std::string service_text = G("Άγνωστο πρόγραμμα");
    // Shared by the empty body and the 404 row. The latter carries a valid version line, which
    // shows that the body of an error status is not used.
    const std::string no_answer = "Could not get information from the WEB!\r\nNo answer from http://127.0.0.1:" +
                                  std::to_string(service_.Port()) + "/myweb/zupdate.php";
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool ok;
        std::string version;
        std::string error;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"empty message and a version", 200, "ERRORSTR[0]=\r\nOK[0]=3.2.1\r\n", true, "3.2.1", "", {}},
        {"version without a line end", 200, "OK[0]=3.2.1", true, "3.2.1", "", {}},
        {"an empty version", 200, "OK[0]=\r\n", false, "", "Unknown max.version", {}},
        {"a message and no version", 200, "ERRORSTR[0]=" + service_text + "\r\n", false, "",
         "Could not parse answer!", {service_text}},
        {"a message before the version", 200, "ERRORSTR[0]=later\r\nOK[0]=4.0.0.1\r\nOK[0]=9\r\n",
         true, "4.0.0.1", "", {"later"}},
        {"lines of other names only", 200, "NAME[0]=orvik\r\n", false, "", "Could not parse answer!", {}},
        {"an empty body", 200, "", false, "", no_answer, {}},
        {"an error status", 404, "OK[0]=3.2.1\r\n", false, "", no_answer, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_.Answer(c.status, c.body);
        // The recorder accumulates, so it is emptied for each row or the messages of earlier rows
        // would count against later ones.
        g_shown.clear();
        std::string version, error;
        EXPECT_EQ(QueryMaxVersion("orvik", version, &error), c.ok);
        // The version is compared only on success; these rows set no rule for its content after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(version, c.version);
        }
        // Compared on success too, where the error text must stay empty.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(g_shown, c.shown);
    }
}

TEST_F(UpdateCheck, AServiceThatIsNotThereGivesTheWebErrorWithItsAddress)
{
    // A port that nothing listens on: the fake's own, once it is gone.
    int port = 0;
    {
        FakeUpdateService gone;
        // The port is copied out before the fake is destroyed at the end of this block.
        port = gone.Port();
    }
    // Replaces the address written by SetUp, whose own fake is still serving on its port.
    SetWebHost("http://127.0.0.1:" + std::to_string(port));
    std::string version, error;
    EXPECT_FALSE(QueryMaxVersion("orvik", version, &error));
    EXPECT_EQ(error, "Could not get information from the WEB!\r\nNo answer from http://127.0.0.1:" +
                         std::to_string(port) + "/myweb/zupdate.php");
}

TEST_F(UpdateCheck, ShowLatestVersionTellsTheOperator)
{
    service_.Answer(200, "OK[0]=5.1.0.12\r\n");
    ShowLatestVersion("orvik", "5.1.0.12");
    service_.Answer(200, "OK[0]=5.2.0.1\r\n");
    ShowLatestVersion("orvik", "5.1.0.12");
    service_.Answer(200, "OK[0]=\r\n");
    ShowLatestVersion("orvik", "5.1.0.12");
    std::vector<std::string> want = {
        G("Εχετε την τελευταία διαθέσιμη έκδοση!\r\n5.1.0.12"),
        G("Η τελευταία διαθέσιμη έκδοση είναι η 5.2.0.1\r\nΕχετε την έκδοση 5.1.0.12"),
        "Unknown max.version",
    };
    EXPECT_EQ(g_shown, want);
}

// --- The updater's registration file ------------------------------------------

namespace {

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVIK_ROOT", scratch_.Path().c_str(), 1);
        // This is the place under the root folder where the code under test looks for the file, so
        // the two must be changed together.
        folder_ = scratch_ / "data/Tesk Marlov";
        std::filesystem::create_directories(folder_);
    }
    std::string File() const { return folder_ + "/zupdate.xml"; }
    void Write(const std::string& text) { WriteFileText(File(), text); }
    std::string Read() const { return ReadFileText(File()); }

    ScratchFolder scratch_;
    std::string folder_;
};

} // namespace

TEST_F(Registration, RemovesTheProgramWhateverItsCaseAndOnlyOnce)
{
    // Two entries differ from the requested name only in case, and one of them has an extra Path
    // element that must go with it.
    Write("<?xml version=\"1.0\"?>\n<zupdate><RegClass><Program>other</Program></RegClass>"
          "<RegClass><Program>ORVIK</Program><Path>c:\\x</Path></RegClass>"
          "<RegClass><Program>Orvik</Program></RegClass></zupdate>");
    std::string error;
    ASSERT_TRUE(deregister_zupdate("orvik", error)) << error;
    // One call removes the first match only, so ORVIK goes and Orvik stays. The unindented input
    // comes back with tabs and line ends because the whole document is written anew.
    const std::string after = "<?xml version=\"1.0\"?>\n"
                              "<zupdate>\n"
                              "\t<RegClass>\n"
                              "\t\t<Program>other</Program>\n"
                              "\t</RegClass>\n"
                              "\t<RegClass>\n"
                              "\t\t<Program>Orvik</Program>\n"
                              "\t</RegClass>\n"
                              "</zupdate>\n";
    EXPECT_EQ(Read(), after);
    ASSERT_TRUE(deregister_zupdate("orvik", error)) << error;
    // The call before this one removed the last match. This one finds nothing to remove and still
    // succeeds, leaving the other program's entry in place.
    ASSERT_TRUE(deregister_zupdate("orvik", error)) << error;
    EXPECT_EQ(Read(), "<?xml version=\"1.0\"?>\n<zupdate>\n\t<RegClass>\n\t\t<Program>other</Program>\n"
                      "\t</RegClass>\n</zupdate>\n");
}

TEST_F(Registration, AGreekNameComparesWithoutCase)
{
    // The file holds the name in UTF-8 while the argument below is in code page 1253, so the
    // comparison has to bridge both the encoding and the case of Greek letters.
    Write("<zupdate><RegClass><Program>" + platform::Cp1253ToUtf8(G("ΠΡΟΓΡΑΜΜΑ")) +
          "</Program></RegClass></zupdate>");
    std::string error;
    ASSERT_TRUE(deregister_zupdate(G("προγραμμα"), error)) << error;
    // Removing the only entry leaves an empty root element, and the output gains an XML
    // declaration that the input did not have.
    EXPECT_EQ(Read(), "<?xml version=\"1.0\"?>\n<zupdate />\n");
}

TEST_F(Registration, AMissingFileIsNoRegistration)
{
    std::string error;
    EXPECT_TRUE(deregister_zupdate("orvik", error));
    // Success must not leave a newly created file behind.
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(Registration, AFileThatIsNoXmlIsAnError)
{
    Write("<zupdate><RegClass>");
    std::string error;
    EXPECT_FALSE(deregister_zupdate("orvik", error));
    EXPECT_EQ(error, "Start-end tags mismatch");
    // A failed parse must leave the file's content exactly as it was.
    EXPECT_EQ(Read(), "<zupdate><RegClass>");
}
