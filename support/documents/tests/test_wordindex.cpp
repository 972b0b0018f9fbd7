// The word index writer on the MariaDB server of the test services, and
// its statements as the recording connection sees them.
#include "support/documents/lexinfo.h"

#include "platform/db/dbrecord.h"
#include "platform/base/text.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <atomic>
#include <map>
#include <chrono>
#include <set>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using platform::G;

namespace {

// Each test starts on a freshly loaded word index. The writer under test works on conn_, while the
// checks read through Db(), a different connection, so they see what the writer has committed and
// not what it still holds in an open transaction.
class WordIndex : public DbWorkerTest {
protected:
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the script would be loaded into a database that was not set up.
        if (HasFatalFailure())
            return;
        Load("wordindex.sql");
        Env();
        conn_ = Db().Connect();
    }
    void TearDown() override
    {
        // The connection was made by Db(), so it is closed before the base class takes down what
        // it set up.
        conn_.reset();
        DbWorkerTest::TearDown();
    }

    // The words of a document, sorted.
    std::string WordsOf(int station, int seq)
    {
        // GROUP_CONCAT gives NULL when no row matches; IFNULL turns that into an empty string. The
        // result is comma-separated without blanks, and a word linked twice would appear twice.
        return Db().Scalar("SELECT IFNULL(GROUP_CONCAT(W.WSTR ORDER BY W.WSTR), '') FROM ORVIK_LEX L JOIN "
                           "ORVIK_WORD W ON W.WID=L.WID WHERE L.STATIONID=" +
                           std::to_string(station) + " AND L.SEQNO=" + std::to_string(seq));
    }
    // The table name goes into the statement as it stands, so pass fixed names only. The count
    // comes back as text, hence comparisons with "3" and not 3.
    std::string Count(const std::string& table) { return Db().Scalar("SELECT COUNT(*) FROM " + table); }

    static platform::TStringList List(std::initializer_list<std::string> words)
    {
        platform::TStringList list;
        for (const auto& w : words)
            list.Add(w);
        return list;
    }

    std::unique_ptr<platform::TADOConnection> conn_;
};

} // namespace

TEST_F(WordIndex, WordsOfADocumentAreStoredOnceAndASecondRunAddsNothing)
{
    cLEXINFO lex(conn_.get(), 7, 1, false);
    platform::TMemoryStream text;
    // Six words parted by two blanks, a tab, a line break and single blanks. Both Greek spellings
    // end up as "kali", the same as the Latin one, and "cat" comes twice, so three distinct words
    // remain.
    const std::string body = G("Καλή  ΚΑΛΗ\tkali cat\r\nworld cat");
    text.Write(body.data(), static_cast<std::int64_t>(body.size()));
    ASSERT_TRUE(lex.StoreWordsFromStream(text));
    EXPECT_EQ(WordsOf(7, 1), "cat,kali,world");
    EXPECT_EQ(Count("ORVIK_WORD"), "3");

    platform::TMemoryStream again;
    again.Write(body.data(), static_cast<std::int64_t>(body.size()));
    ASSERT_TRUE(lex.StoreWordsFromStream(again));
    EXPECT_EQ(Count("ORVIK_WORD"), "3");
    // The same document again must not link its words twice: three links before, three after.
    EXPECT_EQ(Count("ORVIK_LEX"), "3");

    // Another document shares the known words and adds only its new one.
    lex.SetDocument(7, 2);
    // "cat" is known from document 1 and gets only a link; "zebra" gets a word row and a link.
    // That makes 3 + 1 = 4 words and 3 + 2 = 5 links.
    ASSERT_TRUE(lex.StoreWords(List({"cat", "zebra"})));
    EXPECT_EQ(WordsOf(7, 2), "cat,zebra");
    EXPECT_EQ(Count("ORVIK_WORD"), "4");
    EXPECT_EQ(WordsOf(7, 1), "cat,kali,world");

    // An empty list commits nothing and succeeds.
    ASSERT_TRUE(lex.StoreWords(platform::TStringList()));
    EXPECT_EQ(Count("ORVIK_LEX"), "5");
}

TEST_F(WordIndex, WordTheServerHoldsInAnotherSpellingIsFoundByItsOwnLookup)
{
    // "Cat" matches "cat" by the column's collation only.
    Db().Run("INSERT INTO ORVIK_WORD (WSTR) VALUES ('Cat'), ('dog')");
    cLEXINFO lex(conn_.get(), 4, 1, false);
    ASSERT_TRUE(lex.StoreWords(List({"cat", "dog", "emu"})));
    EXPECT_EQ(Count("ORVIK_WORD"), "3") << "only emu is new";
    // The comparison here follows the collation too, so it would count a link to either spelling.
    // Together with the total of three words it shows that "cat" was linked to the existing row.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_LEX L JOIN ORVIK_WORD W ON W.WID=L.WID WHERE W.WSTR='Cat'"), "1");
    EXPECT_EQ(Count("ORVIK_LEX"), "3");
}

TEST_F(WordIndex, EntriesAreCutTo200CharactersThenTrimmedAndBlankOnesSkipped)
{
    cLEXINFO lex(conn_.get(), 3, 9, false);
    // 195 letters and 5 blanks fill the 200 characters exactly, so the cut drops every "b" and the
    // trim then leaves 195. Trimming before the cut would remove nothing and leave an entry of 200
    // with blanks at its end.
    const std::string long_entry = std::string(195, 'a') + "     " + std::string(50, 'b');
    // The second entry is blank and gets no row. The third shows that tabs are trimmed as well as
    // blanks.
    ASSERT_TRUE(lex.StoreWords(List({long_entry, "   ", "\t x \t"})));
    // LENGTH counts bytes, which equals characters here because the entries are plain ASCII.
    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(CONCAT(LENGTH(WSTR), ':', LEFT(WSTR, 1)) ORDER BY WSTR) FROM "
                          "ORVIK_WORD"),
              "195:a,1:x");
}

TEST_F(WordIndex, StoreWordLinksOnceAndBlankTextIsDone)
{
    cLEXINFO lex(conn_.get(), 5, 50, false);
    // Trimming makes this the same word as in the next call, which therefore finds both word and
    // link in place. The blank text in the third call succeeds without storing anything.
    EXPECT_TRUE(lex.StoreWord("  alpha "));
    EXPECT_TRUE(lex.StoreWord("alpha"));
    EXPECT_TRUE(lex.StoreWord(" \t "));
    EXPECT_EQ(WordsOf(5, 50), "alpha");
    EXPECT_EQ(Count("ORVIK_LEX"), "1");
    std::int32_t wid = 0;
    EXPECT_TRUE(lex.GetWordId(wid, "alpha"));
    // A lookup reports an unknown word by returning false; it does not add it.
    EXPECT_FALSE(lex.GetWordId(wid, "beta"));
}

TEST_F(WordIndex, Utf8WordsAreBoundAsUtf8AndKeepTheirCharacters)
{
    // "€uro": a character above 127 in 1253 (0x80).
    const std::string word = "\x80uro";
    cLEXINFO lex(conn_.get(), 1, 1, true);
    ASSERT_TRUE(lex.StoreWords(List({word})));
    // HEX shows the stored bytes, whatever character set the connection uses for results: E282AC
    // is the euro sign in UTF-8, 75726F is "uro".
    EXPECT_EQ(Db().Scalar("SELECT HEX(WSTR) FROM ORVIK_WORD"), "E282AC75726F");
    // A writer without the flag finds the same word.
    cLEXINFO plain(conn_.get(), 1, 2, false);
    std::int32_t a = 0, b = 0;
    EXPECT_TRUE(lex.GetWordId(a, word));
    EXPECT_TRUE(plain.GetWordId(b, word));
    // The flag changes how the text is bound, not which word is meant, so both writers must reach
    // the same row.
    EXPECT_EQ(a, b);
}

TEST_F(WordIndex, FailedLinkRollsBackTheWholeCall)
{
    // The server refuses the link of one word: every word and link of the
    // call goes.
    Db().Run("CREATE TRIGGER refuse_link BEFORE INSERT ON ORVIK_LEX FOR EACH ROW BEGIN IF (SELECT WSTR FROM "
             "ORVIK_WORD WHERE WID = NEW.WID) = 'omega' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'link "
             "refused'; END IF; END");
    // The trigger looks the word up by its number, so it fires only after the word rows exist
    // inside the transaction. "omega" is the third of four, with good words on both sides of it.
    cLEXINFO lex(conn_.get(), 7, 3, false);
    EXPECT_FALSE(lex.StoreWords(List({"alpha", "beta", "omega", "zeta"})));
    // The words were inserted by an earlier statement than the refused link. The server's undo of
    // the failed statement alone would leave them, so zero rows proves a rollback of the
    // transaction.
    EXPECT_EQ(Count("ORVIK_WORD"), "0");
    EXPECT_EQ(Count("ORVIK_LEX"), "0");
    EXPECT_TRUE(LogHasInOrder({"link refused"}));
    // The connection must come out of the failure without an open transaction, or the next call on
    // it would start inside the old one.
    EXPECT_FALSE(conn_->InTransaction());
}

TEST_F(WordIndex, WordNotFoundAfterItsInsertRollsBackTheCall)
{
    // The server keeps the word under another spelling, so the lookup after
    // the insert finds nothing.
    Db().Run("CREATE TRIGGER respell BEFORE INSERT ON ORVIK_WORD FOR EACH ROW SET NEW.WSTR = IF(NEW.WSTR = "
             "'ghost', 'ghost2', NEW.WSTR)");
    cLEXINFO lex(conn_.get(), 7, 4, false);
    EXPECT_FALSE(lex.StoreWords(List({"alpha", "ghost"})));
    // "alpha" went in without trouble, yet it goes too: a word without a number fails the whole
    // list.
    EXPECT_EQ(Count("ORVIK_WORD"), "0");
    EXPECT_EQ(Count("ORVIK_LEX"), "0");
}

TEST_F(WordIndex, SameNewWordFromTwoProgramsAtOnceGetsOneNumber)
{
    // Another program has inserted the word and not yet committed.
    auto other = Db().Connect();
    other->BeginTrans();
    other->Execute("INSERT INTO ORVIK_WORD (WSTR) VALUES ('shared')");

    // -1 means the filing is still running, 0 that it failed, 1 that it stored the word. The loop
    // below also ends when this changes.
    std::atomic<int> stored{-1};
    // While the thread runs, conn_ belongs to it alone; the main thread uses only Db() and the
    // other connection.
    std::thread filing([&] {
        cLEXINFO lex(conn_.get(), 9, 1, false);
        stored = lex.StoreWords(List({"shared"})) ? 1 : 0;
    });
    // The filing's insert of the word waits for the other program's key.
    bool waiting = false;
    // Looks at most 600 times with 50 ms between, about 30 seconds, and stops early once the
    // insert is seen or the filing has ended.
    for (int i = 0; i < 600 && !waiting && stored < 0; ++i) {
        waiting = Db().Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + Db().Name() +
                              "' AND INFO LIKE 'INSERT INTO ORVIK_WORD%' AND ID <> CONNECTION_ID()") != "0";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The commit must come before the join. The filing waits for this transaction, so joining
    // first would leave both sides waiting until the server gives up on the lock.
    other->CommitTrans();
    filing.join();
    // Without this check the test could pass although the two inserts never met.
    EXPECT_TRUE(waiting) << "the filing never waited on the other program's insert";
    EXPECT_EQ(stored.load(), 1);
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_WORD WHERE WSTR='shared'"), "1");
    EXPECT_EQ(WordsOf(9, 1), "shared");
}

// ------------------------------------------------------------ statements

TEST(WordIndexStatements, StoreWordsLooksUpAndInsertsTogetherAndLinksInOneStatement)
{
    // "old" is known and linked already, "known" is known, "new" is not.
    auto rec = std::make_shared<platform::TDbRecorder>();
    // Stands in for the word table, text to number. The insert branch below adds to it, so the
    // lookup that follows an insert finds the new word under 9.
    std::map<std::string, std::string> words{{"old", "5"}, {"known", "6"}};
    rec->respond = [&](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text.rfind("SELECT SEQNO, WID FROM ORVIK_LEX", 0) == 0) {
            platform::SetTextRows(result, {"SEQNO", "WID"}, {{"1234", "5"}});
        } else if (call.text.rfind("SELECT WID, WSTR FROM ORVIK_WORD", 0) == 0) {
            std::vector<std::vector<std::string>> rows;
            // Only known words are answered, as a server would do: the first lookup returns "old"
            // and "known" but no row for "new".
            for (const auto& value : call.values)
                if (words.count(value.text))
                    rows.push_back({words[value.text], value.text});
            platform::SetTextRows(result, {"WID", "WSTR"}, rows);
        } else if (call.text.rfind("INSERT INTO ORVIK_WORD", 0) == 0) {
            for (const auto& value : call.values)
                words[value.text] = "9";
        }
    };
    platform::TADOConnection conn(platform::MakeRecordingDriver(rec));
    conn.Open();
    cLEXINFO lex(&conn, 7, 1234, false);
    platform::TStringList list;
    // "new " becomes "new" once trimmed, so four entries make three distinct words.
    for (const char* word : {"new", "old", "known", "new "})
        list.Add(word);
    ASSERT_TRUE(lex.StoreWords(list));

    using K = platform::TRecordedCall;
    std::vector<std::pair<K::Kind, std::string>> got;
    for (const auto& c : rec->calls)
        if (c.kind != K::Connect)
            got.emplace_back(c.kind, c.text);
    // The existing links are read before the transaction begins. "new" is the only word missing,
    // so it alone is inserted and looked up again as 9. "old" (5) is already linked, which leaves
    // 9 and 6 for the one link statement.
    EXPECT_THAT(got,
                ElementsAre(std::pair{K::Open, std::string("SELECT SEQNO, WID FROM ORVIK_LEX WHERE STATIONID=7 AND "
                                                           "SEQNO IN (1234)")},
                            std::pair{K::Begin, std::string()},
                            std::pair{K::Open, std::string("SELECT WID, WSTR FROM ORVIK_WORD WHERE WSTR IN (:W0, :W1, "
                                                           ":W2)")},
                            std::pair{K::Execute, std::string("INSERT INTO ORVIK_WORD (WSTR) VALUES (:W0)")},
                            std::pair{K::Open, std::string("SELECT WID, WSTR FROM ORVIK_WORD WHERE WSTR IN (:W0)")},
                            std::pair{K::Execute, std::string("INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO) VALUES "
                                                              "(9, 7, 1234), (6, 7, 1234)")},
                            std::pair{K::Commit, std::string()}));
    // The words go as bound texts, each once.
    EXPECT_EQ(rec->calls[3].values,
              (std::vector<platform::TDbValue>{platform::TDbValue::MakeText("new"), platform::TDbValue::MakeText("old"),
                                               platform::TDbValue::MakeText("known")}));
}

TEST(WordIndexStatements, StoreWordCountsBeforeItLinksAndBlankTextSendsNothing)
{
    auto rec = std::make_shared<platform::TDbRecorder>();
    // The word is known as 3 and the count of links is 0, so the writer goes on to insert the
    // link. No word insert is expected.
    rec->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text.rfind("SELECT WID FROM ORVIK_WORD", 0) == 0)
            platform::SetTextRows(result, {"WID"}, {{"3"}});
        else if (call.text.rfind("SELECT COUNT(*)", 0) == 0)
            platform::SetTextRows(result, {"COUNT(*)"}, {{"0"}});
    };
    platform::TADOConnection conn(platform::MakeRecordingDriver(rec));
    conn.Open();
    cLEXINFO lex(&conn, 2, 20, true);
    EXPECT_TRUE(lex.StoreWord("   "));
    EXPECT_EQ(rec->Texts().size(), 0u);
    EXPECT_TRUE(lex.StoreWord(G("λ")));
    EXPECT_THAT(rec->Texts(),
                ElementsAre("SELECT WID FROM ORVIK_WORD WHERE WSTR=:WSTR",
                            "SELECT COUNT(*) FROM ORVIK_LEX          WHERE WID = :WID AND STATIONID = :STATIONID AND "
                            "SEQNO = :SEQNO",
                            "INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO)          VALUES(:WID, :STATIONID, :SEQNO)"));
    // With the flag the word goes as UTF-8.
    EXPECT_EQ(rec->calls[1].values.at(0), platform::TDbValue::MakeUtf8Text("\xCE\xBB"));
}
