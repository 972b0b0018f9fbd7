// The lexicon reindex against databases of the test services' MariaDB: the
// stored documents' words reach the word index whether their text is a
// large object or a text column, a second run adds nothing, and the
// operator's answers, a closed text window and a failing document are
// handled as the operator expects.
#include "control/tools/reindex.h"

#include "platform/proc/application.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/scratch.h"
#include "support/environ/environ.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace {

// When ORVIK_TEST_DATA is not set, the name is looked up in the working folder.
std::string Fixture(const std::string& name)
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    return std::string(data ? data : ".") + "/" + name;
}

// The text window and the operator, as the test plays them.
class cFAKEUI : public cREINDEXUI {
public:
    // Starts the log over, so after a run over several sources the lines hold what followed the
    // last SetText and nothing of the sources before it.
    void SetText(const std::string& text) override
    {
        lines.clear();
        lines.push_back(text);
    }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    void Show() override
    {
        visible = true;
        ++shows;
    }
    // Answers from the flag that Show sets and that a test may clear from on_messages, which is
    // how the operator closes the window in the middle of a run.
    bool Visible() override { return visible; }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    // Queued answers are used up first, and once none is left each question gets Yes. A test that
    // queues nothing therefore agrees to everything.
    int Ask(const std::string& question) override
    {
        questions.push_back(question);
        if (answers.empty())
            return platform::IDYES;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ProcessMessages() override
    {
        // Calling an empty std::function throws, so a test that sets no hook needs this check.
        if (on_messages)
            on_messages();
    }

    std::vector<std::string> lines; // since the last SetText
    std::vector<std::string> statuses;
    std::vector<std::string> questions;
    std::deque<int> answers;
    bool visible = false;
    int shows = 0;
    // Runs inside cREINDEX::Run, so it can change the window or try a second run while the first
    // is still going.
    std::function<void()> on_messages;
};

} // namespace

// Gives each test two databases with the same three documents, which differ only in the type of
// the TEXTIN column. Any difference between their indexes then comes from the way the text is
// read.
class ReindexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PointOrvikFolders(scratch_);
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
        for (auto* db : {&blob_, &text_}) {
            // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs.
            // It copes with that, because the environment is already in place by now.
            ASSERT_TRUE(db->Ready());
            db->RunScript(Fixture("reindex.sql"));
            db->RunScript(std::string(ORVIK_SOURCE_DIR) + "/support/documents/tests/data/wordindex.sql");
        }
        // The second source keeps its texts in a text column.
        text_.Run("ALTER TABLE ORVIK_MAIN MODIFY TEXTIN LONGTEXT");
        // The rows go in after the column change, so both databases get the same texts through the
        // same statement. The second number is the SEQNO by which the tests tell the documents
        // apart.
        for (auto* db : {&blob_, &text_}) {
            db->Run("INSERT INTO ORVIK_MAIN VALUES (1, 1, 'INVOICE 100 apples'), (1, 2, 'RECEIPT pears'), "
                    "(1, 3, 'INVOICE 101 apples pears')");
        }
        // The keys 1 and 4 leave a gap, so a run can't count on consecutive numbers. The map is
        // ordered by key, which is why "blobs" is asked about before "texts".
        sources_[1].AdoAlias = "blobs";
        sources_[1].AdoCoStr = blob_.Odbc();
        sources_[4].AdoAlias = "texts";
        sources_[4].AdoCoStr = text_.Odbc();
    }
    void TearDown() override
    {
        // The global pointer is cleared before the object goes, so it never points to a destroyed
        // cENVIRON.
        TheEnviron = nullptr;
        env_.reset();
    }

    // Each document's words, "station/seqno:word word ...", in order.
    static std::string Index(TestDatabase& db)
    {
        platform::TADOQuery q(&db.Admin());
        // The order keeps the rows of one document together, which the grouping below relies on,
        // and makes the texts of two databases comparable. The join leaves out words that no
        // document is linked to.
        q.SetSQL("SELECT L.STATIONID, L.SEQNO, W.WSTR FROM ORVIK_LEX L JOIN ORVIK_WORD W ON W.WID = L.WID "
                 "ORDER BY L.STATIONID, L.SEQNO, W.WSTR");
        q.Open();
        std::string text, key;
        for (; !q.Eof(); q.Next()) {
            const std::string k = q.Fields(0).AsString() + "/" + q.Fields(1).AsString();
            // A changed key opens a new group, and the same key only adds a word. The rows 1/1 A,
            // 1/1 B and 1/2 C give "1/1:A B;1/2:C". The first row always opens a group, since an
            // empty key has no slash.
            if (k != key)
                text += (text.empty() ? "" : ";") + k + ":";
            else
                text += " ";
            key = k;
            text += q.Fields(2).AsString();
        }
        return text;
    }

    ScratchFolder scratch_;
    std::unique_ptr<cENVIRON> env_;
    TestDatabase blob_, text_;
    std::map<std::int32_t, cPDFINDEX> sources_;
    cREINDEX reindex_;
    cFAKEUI ui_;
};

TEST_F(ReindexTest, EverySourceIsIndexedAndASecondRunAddsNothing)
{
    ASSERT_TRUE(reindex_.Run(sources_, ui_));
    EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Start reindexing for blobs?", "Start reindexing for texts?"}));
    // Only the second source is seen here, because SetText dropped the lines of "blobs" when
    // "texts" began.
    EXPECT_EQ(ui_.lines, (std::vector<std::string>{
                             "Operation may take long time.\r\nHowever you can anytime close this progress "
                             "dialog,\r\nto interrupt it.",
                             "Reindexing texts...", "Connected", "Got 3 records", "Finished"}));
    // The statuses are not cleared between sources, so the first one comes from "blobs" and the
    // last one from "texts".
    EXPECT_EQ(ui_.statuses.front(), "Processed 1 of 3");
    EXPECT_EQ(ui_.statuses.back(), "Processed 3 of 3");
    const std::string index = Index(blob_);
    EXPECT_NE(index.find("1/1:"), std::string::npos) << index;
    EXPECT_NE(index.find("1/3:"), std::string::npos) << index;
    // A large object and a text column give the same words.
    EXPECT_EQ(Index(text_), index);

    // The word count is needed beside Index, whose join would not show a word row added without a
    // link.
    const std::string words = blob_.Scalar("SELECT COUNT(*) FROM ORVIK_WORD");
    const std::string links = blob_.Scalar("SELECT COUNT(*) FROM ORVIK_LEX");
    ASSERT_TRUE(reindex_.Run(sources_, ui_));
    EXPECT_EQ(blob_.Scalar("SELECT COUNT(*) FROM ORVIK_WORD"), words);
    EXPECT_EQ(blob_.Scalar("SELECT COUNT(*) FROM ORVIK_LEX"), links);
    EXPECT_EQ(Index(blob_), index);
}

TEST_F(ReindexTest, NoSourceOnlyFinishes)
{
    // A run without sources is still a success: it asks nothing and never shows the window, but
    // writes its closing line.
    ASSERT_TRUE(reindex_.Run({}, ui_));
    EXPECT_EQ(ui_.lines, (std::vector<std::string>{"", "Finished"}));
    EXPECT_EQ(ui_.shows, 0);
}

TEST_F(ReindexTest, NoSkipsASourceAndCancelEndsEverything)
{
    // No goes to "blobs" and Yes to "texts", following the key order, so only the second database
    // gets links.
    ui_.answers = {platform::IDNO, platform::IDYES};
    ASSERT_TRUE(reindex_.Run(sources_, ui_));
    EXPECT_EQ(blob_.Scalar("SELECT COUNT(*) FROM ORVIK_LEX"), "0");
    EXPECT_NE(text_.Scalar("SELECT COUNT(*) FROM ORVIK_LEX"), "0");
    EXPECT_EQ(ui_.lines.back(), "Finished");

    // A fresh window is used because ui_ still holds the questions and lines of the first run.
    cFAKEUI cancel;
    cancel.answers = {platform::IDCANCEL};
    ASSERT_TRUE(reindex_.Run(sources_, cancel));
    // Cancel differs from No in that the second source is not asked about at all. Run returns true
    // even so.
    EXPECT_EQ(cancel.questions.size(), 1u);
    EXPECT_EQ(cancel.lines.back(), "User abort");
}

TEST_F(ReindexTest, ConnectionFailuresAreToldAndTheNextSourceFollows)
{
    std::map<std::int32_t, cPDFINDEX> sources;
    // This source has no connection string, so it fails before a connection is tried.
    sources[1].AdoAlias = "empty";
    sources[2].AdoAlias = "wrong";
    // The string is well formed but leads to a port where no database is expected, so it is the
    // connection itself that fails.
    sources[2].AdoCoStr = "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=none;Uid=u;Pwd=p;";
    // A working source comes last, to show that the two failures before it don't end the run.
    sources[3] = sources_[1];
    std::vector<std::string> all;
    ui_.on_messages = [] {};
    // Keeps every line of the run in a list of its own, since the base class forgets the earlier
    // sources at each SetText. The base is still called, so the window behaves as usual.
    struct cKEEP : cFAKEUI {
        std::vector<std::string>* all;
        void SetText(const std::string& text) override
        {
            cFAKEUI::SetText(text);
            all->push_back(text);
        }
        void AppendLine(const std::string& line) override
        {
            cFAKEUI::AppendLine(line);
            all->push_back(line);
        }
    } keep;
    // Must be set before Run, which writes its first line through this pointer.
    keep.all = &all;
    ASSERT_TRUE(reindex_.Run(sources, keep));
    // Gives the position of the line's first appearance, or all.size() when it is not there.
    auto at = [&all](const std::string& line) { return std::find(all.begin(), all.end(), line) - all.begin(); };
    ASSERT_LT(at("Reindexing empty..."), at("Empty connection string; aborting"));
    const auto wrong = at("Reindexing wrong...");
    // Guards the index below. It fails when the line is missing as well as when nothing follows
    // it.
    ASSERT_LT(wrong + 1, static_cast<long>(all.size()));
    // The failure text comes from the driver and may vary, so only the absence of a connection is
    // checked.
    EXPECT_NE(all[wrong + 1], "Connected");
    EXPECT_LT(wrong, at("Reindexing blobs..."));
    EXPECT_EQ(all.back(), "Finished");
    EXPECT_NE(blob_.Scalar("SELECT COUNT(*) FROM ORVIK_LEX"), "0");
}

TEST_F(ReindexTest, ClosingTheWindowStopsTheSourceAndTheNextIsStillAsked)
{
    // The window closes at the first chance the run gives. Show opens it again for the next
    // source, hence the two shows expected below.
    ui_.on_messages = [this] { ui_.visible = false; };
    ASSERT_TRUE(reindex_.Run(sources_, ui_));
    EXPECT_EQ(ui_.questions.size(), 2u);
    EXPECT_EQ(ui_.shows, 2);
    // The closed window is noticed after one document, so that document's words stay stored and
    // the other two are not reached.
    EXPECT_EQ(blob_.Scalar("SELECT COUNT(DISTINCT SEQNO) FROM ORVIK_LEX"), "1");
    EXPECT_EQ(text_.Scalar("SELECT COUNT(DISTINCT SEQNO) FROM ORVIK_LEX"), "1");
}

TEST_F(ReindexTest, AFailingDocumentIsToldAndTheOthersAreIndexed)
{
    // Makes the server refuse each link of document 2 with an error, while documents 1 and 3 go
    // through.
    blob_.Run("CREATE TRIGGER refuse_two BEFORE INSERT ON ORVIK_LEX FOR EACH ROW BEGIN IF NEW.SEQNO = 2 THEN "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    std::map<std::int32_t, cPDFINDEX> one{{1, sources_[1]}};
    ASSERT_TRUE(reindex_.Run(one, ui_));
    EXPECT_NE(std::find(ui_.lines.begin(), ui_.lines.end(), "Could not store the words of document 1/2"),
              ui_.lines.end());
    // The failed document still counts as processed.
    EXPECT_EQ(ui_.statuses.back(), "Processed 3 of 3");
    EXPECT_EQ(blob_.Scalar("SELECT COUNT(DISTINCT SEQNO) FROM ORVIK_LEX"), "2");
    EXPECT_EQ(blob_.Scalar("SELECT COUNT(*) FROM ORVIK_LEX WHERE SEQNO = 2"), "0");
}

TEST_F(ReindexTest, ASecondStartWhileItRunsIsRefused)
{
    // Starts as true so that the final false proves two things: the hook was called, and a nested
    // start was refused. After the first refusal the && keeps further calls from trying again.
    bool second = true;
    ui_.on_messages = [&] {
        cFAKEUI other;
        second = second && reindex_.Run(sources_, other);
    };
    ASSERT_TRUE(reindex_.Run(sources_, ui_));
    EXPECT_FALSE(second);
    // The refused start must not leave the object marked as running once the outer run has ended.
    EXPECT_FALSE(reindex_.Running());
}
