// The fax sender: recipient lines through a stand-in fax server, and the
// real one on the private CUPS scheduler's fax queue (orvik_fax), whose
// socket:// device is a capture server of the test.
#include "package/fax/faxsender.h"

#include "platform/base/text.h"
#include "platform/tests/cupstest.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Records what it is asked to submit; answers one job per recipient.
class RecordingServer : public TFaxServer {
public:
    // A copy of one Submit call's arguments, so later changes to the sender's document do not
    // alter what was logged.
    struct Submission {
        std::string body, name;
        std::vector<TFaxRecipient> recipients;
    };
    explicit RecordingServer(std::vector<Submission>& log) : log_(log) {}
    std::vector<std::string> Submit(const std::string& body, const std::string& name,
                                    const std::vector<TFaxRecipient>& recipients) override
    {
        log_.push_back({body, name, recipients});
        std::vector<std::string> ids;
        // The entry is already in the log here, so its size is the number of this submission,
        // counted from 1, while recipients count from 0: the second recipient of the first call
        // gets "job1.1".
        for (std::size_t i = 0; i < recipients.size(); ++i)
            ids.push_back("job" + std::to_string(log_.size()) + "." + std::to_string(i));
        return ids;
    }

private:
    // A reference, because the sender owns and destroys the server while the test reads the log.
    // The log must outlive the sender, so the tests declare it first.
    std::vector<Submission>& log_;
};

// Flattens the recipients into one string, so a single comparison checks their number, order,
// numbers and names; an empty name shows as "[333|]".
std::string Pairs(const std::vector<TFaxRecipient>& recipients)
{
    std::string text;
    for (const auto& r : recipients)
        text += "[" + r.Number + "|" + r.Name + "]";
    return text;
}

TEST(FaxSender, RecipientLinesTable)
{
    struct Case {
        std::string line;
        std::string recipients;
    };
    // An empty second field means that the line yields no recipient and nothing may be submitted.
    // A leading "=" is skipped by the split, so "=John" makes John the number, whereas in " =Name"
    // the blank before the sign is a piece of its own that trims to nothing.
    const std::vector<Case> cases = {
        {"+30 210 1234567=John", "[+30 210 1234567|John]"},
        {"210 555", "[210 555|]"},
        {"=John", "[John|]"},
        {"555==A=B", "[555|A=B]"},
        {"  210 5 = " + platform::G("Μαρία Π.") + " ", "[210 5|" + platform::G("Μαρία Π.") + "]"},
        {"", ""},
        {"   ", ""},
        {"=", ""},
        {" =Name", ""}, // a blank number is none
    };
    for (const auto& c : cases) {
        // A new log and sender for each line, so that exactly one submission is expected and no
        // recipient carries over from the line before.
        std::vector<RecordingServer::Submission> log;
        TFaxSender sender(nullptr, [&] { return std::make_unique<RecordingServer>(log); });
        sender.DocFile = "/tmp/doc.pdf";
        sender.Recipients().Add(c.line);
        const auto ids = sender.Send();
        const std::string& expected = c.recipients;
        if (expected.empty()) {
            EXPECT_TRUE(log.empty()) << c.line;
            EXPECT_TRUE(ids.empty()) << c.line;
        } else {
            // An ASSERT, since the next line reads log[0] and must not run on an empty log.
            ASSERT_EQ(log.size(), 1u) << c.line;
            EXPECT_EQ(Pairs(log[0].recipients), expected) << c.line;
            EXPECT_EQ(ids.size(), 1u);
        }
    }
}

TEST(FaxSender, SendTwiceSubmitsTwiceWithTheCurrentRecipients)
{
    std::vector<RecordingServer::Submission> log;
    TFaxSender sender(nullptr, [&] { return std::make_unique<RecordingServer>(log); });
    sender.DocFile = "/data/invoice.pdf";
    sender.DocName = platform::G("Τιμολόγιο 17");
    platform::TStringList lines;
    lines.Add("111=A");
    lines.Add("222=B");
    sender.SetRecipients(&lines);
    // The identifiers show that both lines went out in one submission, in list order.
    EXPECT_EQ(sender.Send(), (std::vector<std::string>{"job1.0", "job1.1"}));
    sender.Recipients().Clear();
    sender.Recipients().Add("333");
    // "job2.0" alone proves that the second Send made a new submission and that the two earlier
    // recipients were cleared from the document.
    EXPECT_EQ(sender.Send(), (std::vector<std::string>{"job2.0"}));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(Pairs(log[0].recipients), "[111|A][222|B]");
    EXPECT_EQ(Pairs(log[1].recipients), "[333|]");
    EXPECT_EQ(log[1].body, "/data/invoice.pdf");
    EXPECT_EQ(log[1].name, platform::G("Τιμολόγιο 17"));

    // Its own list given back changes nothing; null empties it.
    sender.SetRecipients(&sender.Recipients());
    EXPECT_EQ(sender.Recipients().Count(), 1);
    sender.SetRecipients(nullptr);
    EXPECT_EQ(sender.Recipients().Count(), 0);
    // With no recipients Send returns before Submit, so the log still holds two entries.
    EXPECT_TRUE(sender.Send().empty());
    EXPECT_EQ(log.size(), 2u);
}

TEST(FaxSender, NoFaxServerSubmitsNothing)
{
    // Counts the calls of the maker, which here answers null as a machine without a fax queue
    // would.
    int made = 0;
    TFaxSender sender(nullptr, [&] {
        ++made;
        return std::unique_ptr<TFaxServer>();
    });
    sender.Recipients().Add("210 555=John");
    EXPECT_TRUE(sender.Send().empty());
    EXPECT_EQ(sender.FaxServer(), nullptr);
    // The document is made even though the server could not be.
    EXPECT_NE(sender.FaxDocument(), nullptr);
    // Each Send tries again to have one.
    EXPECT_TRUE(sender.Send().empty());
    EXPECT_EQ(made, 2);
}

TEST(FaxSenderCups, LocalFaxServerIsTheFaxQueue)
{
    const auto server = TCupsFaxServer::Local();
    ASSERT_NE(server, nullptr) << "the private scheduler has a fax queue";
    // The cast holds because Local returns either null, ruled out above, or a TCupsFaxServer.
    EXPECT_EQ(static_cast<TCupsFaxServer*>(server.get())->Queue(), "orvik_fax");
}

TEST(FaxSenderCups, EachRecipientIsOneJobOnTheFaxQueue)
{
    const std::string port = CupsServiceEnv("ORVIK_TEST_CUPS_FAX_PORT");
    ASSERT_FALSE(port.empty());
    CupsPurgeQueue("orvik_fax");
    CupsCapture capture(port);
    ASSERT_EQ(capture.Error(), "");

    const std::string pdf = std::string(std::getenv("ORVIK_TEST_DATA")) + "/invoice.pdf";
    // Built without a maker, so Send takes the default route through TCupsFaxServer::Local.
    TFaxSender sender;
    sender.DocFile = pdf;
    sender.DocName = platform::G("Τιμολόγιο 2024/117");
    sender.Recipients().Add("+30 210 1234567=" + platform::G("Γιάννης"));
    // No name on purpose: the checks at the end need one recipient with a name and one without.
    sender.Recipients().Add("210 555");
    const std::vector<std::string> jobs = sender.Send();
    ASSERT_EQ(jobs.size(), 2u);

    const std::string document = ReadFileText(pdf);
    // Both jobs carry the same file, so the order in which they arrive does not matter.
    for (int i = 0; i < 2; ++i) {
        std::string bytes;
        ASSERT_TRUE(capture.Receive(bytes)) << "job " << i;
        EXPECT_EQ(bytes, document) << "the fax queue passes the PDF as it is";
    }
    // The identifiers are decimal job numbers, so they convert straight back to look the jobs up.
    // The expected texts are plain UTF-8 literals, which checks the conversion done in Submit.
    const auto first = CupsJobAttributes(std::stoi(jobs[0]));
    const auto second = CupsJobAttributes(std::stoi(jobs[1]));
    EXPECT_EQ(first.at("phone"), "+30 210 1234567");
    EXPECT_EQ(first.at("fax-recipient"), "Γιάννης");
    EXPECT_EQ(first.at("job-name"), "Τιμολόγιο 2024/117");
    EXPECT_EQ(second.at("phone"), "210 555");
    // For an empty name Submit leaves the option out instead of sending it blank.
    EXPECT_EQ(second.count("fax-recipient"), 0u);
}

TEST(FaxSenderCups, UnreadableDocumentSubmitsNothing)
{
    // Compared with a count taken beforehand, because other tests may have left jobs on the same
    // queue.
    const int before = CupsJobCount("orvik_fax");
    TFaxSender sender;
    sender.DocFile = "/nonexistent/doc.pdf";
    // A valid recipient, so that Send gets as far as printing and it is the missing file that
    // leaves the result empty.
    sender.Recipients().Add("210 555");
    EXPECT_TRUE(sender.Send().empty());
    EXPECT_EQ(CupsJobCount("orvik_fax"), before);
}

} // namespace
